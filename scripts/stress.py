"""Races an emulator-like writer against repeated "vantorra-cli set" in each
folder given, and prints, per folder, the rounds run, the versions lost and
the files torn.

Usage: stress.py CLI MAKE_DEMO_STATE ROUNDS SECONDS FOLDER...

The writer's versions. Each is the demo savestate's size. Its head (the
first 23,414 bytes) is a valid savestate head: the demo's, with a serial in
its last 8 bytes, or, in some writes, the head FILE holds at that moment
(edits included), as an emulator that saves the state it loaded would. Its
last 48 bytes, far past the head so that no save of ours changes them,
carry "VTWRITER", the serial (8 bytes, unique) and a SHA-256 over the head
with the bytes our edits may change zeroed and the bytes between the head
and the trailer (random). The bytes our edits may change are found at the
start: every byte that differs between the demo and two saves of it with
opposite values for the box and the fill groups this run edits.

A round: "vantorra-cli set FILE txtGold=N" starts (every tenth round with
--fill all); the writer waits for a moment of the save (a random delay, or
an event the kernel reports through inotify: FILE opened or read, the
folder listed, a hidden file named or opened, FILE swapped or renamed,
FILE.bak made), then writes; in a quarter of the rounds it writes twice in
a row, the second write aimed at a moment of its own,
each time either renaming a new file over FILE or rewriting FILE in place
(truncate, a pause, write), sometimes writing the head alone first and the
rest after a pause of up to 0.6 s (head only, as an emulator that is slow to
finish), sometimes setting the times back to those FILE had before
(utimensat), sometimes keeping the head FILE had. The round ends
when both are done.

At the end of each round:
- lost: the writer's newest version is in no file of the folder (FILE,
  FILE.bak, or any other name, hidden ones included), neither as written
  nor with our edits in its head. Older versions the writer itself replaced
  are not counted: the writer superseded them.
- torn: FILE is not exactly one of the writer's versions, or one of them
  whose head differs only in the bytes our edits may change (a missing FILE
  counts as torn); "torn, saved" counts those where set exited 0, and
  in brackets those of them where the writer paused between its head and
  the rest longer than a save waits for a file to be still (QUIET_SPAN):
  a save that starts in such a pause sees a still file.
- kept aside: the newest version is not FILE but survives under another
  name (FILE.bak or a hidden file): not lost, but FILE holds an older one.
- user file removed: ".vantorra-settings", a file of the user's beside the
  savestate, is gone or changed (it is put back for the next round).
"""
import ctypes
import hashlib
import os
import random
import select
import shutil
import struct
import subprocess
import sys
import time

HEAD = 23414
MAGIC = b"VTWRITER"
TRAILER = len(MAGIC) + 8 + 32
STATE_NAME = "Vantorra.zs1"
USER_FILE = ".vantorra-settings"
USER_CONTENT = b"the user's own settings, not the editor's\n"
EDITED_BOX = "txtGold"
FILL_EVERY = 10

# inotify, through the C library.
IN_ACCESS, IN_OPEN, IN_CREATE = 0x1, 0x20, 0x100
IN_MOVED_FROM, IN_MOVED_TO, IN_ISDIR = 0x40, 0x80, 0x40000000
IN_NONBLOCK, IN_CLOEXEC = 0o4000, 0o2000000
libc = ctypes.CDLL(None, use_errno=True)


class Watch:
    """The events of one folder, read without blocking."""

    def __init__(self, folder):
        self.fd = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        mask = IN_ACCESS | IN_OPEN | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(folder), mask) < 0:
            sys.exit(f"stress: cannot watch {folder}: {os.strerror(ctypes.get_errno())}")

    def drain(self):
        events = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return events
            at = 0
            while at < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                events.append((mask, name))
                at += 16 + length


# The moments of a save the writer aims at: (name, does this event match).
TRIGGERS = [
    ("delay", None),
    ("load", lambda mask, name: mask & IN_OPEN and name == STATE_NAME),
    ("read", lambda mask, name: mask & IN_ACCESS and name == STATE_NAME),
    ("listing", lambda mask, name: mask & IN_OPEN and mask & IN_ISDIR),
    ("named", lambda mask, name: mask & IN_CREATE and name.startswith(".vantorra-")),
    ("swapped", lambda mask, name: mask & (IN_MOVED_FROM | IN_MOVED_TO) and name == STATE_NAME),
    ("checked", lambda mask, name: mask & IN_OPEN and name.startswith(".vantorra-") and name != USER_FILE),
    ("backup", lambda mask, name: mask & (IN_MOVED_TO | IN_CREATE) and name == STATE_NAME + ".bak"),
]


def file_system_of(folder):
    return subprocess.run(["df", "--output=fstype", folder], check=True,
                          stdout=subprocess.PIPE).stdout.decode().split()[-1]


def edit_mask(cli, demo, scratch):
    """The bytes of the head that the edits this run makes may change."""
    saved = []
    for value, fill in (("0", "all"), ("9999999", "all")):
        copy = os.path.join(scratch, f"mask-{value}.zs1")
        shutil.copyfile(demo, copy)
        subprocess.run([cli, "set", copy, f"{EDITED_BOX}={value}", "--fill", fill], check=True,
                       stdout=subprocess.DEVNULL)
        with open(copy, "rb") as f:
            saved.append(f.read())
    with open(demo, "rb") as f:
        original = f.read()
    for data in saved:
        if data[HEAD:] != original[HEAD:]:
            sys.exit("stress: a save changed bytes past the head; the writer's trailer would not survive it")
    versions = [original] + saved
    return sorted({i for i in range(HEAD) if len({v[i] for v in versions}) > 1})


class Versions:
    """The writer's versions, each known by its serial and checksum."""

    def __init__(self, demo_bytes, mask):
        self.demo = demo_bytes
        self.size = len(demo_bytes)
        self.mask = mask
        self.sums = {}
        self.serial = 0
        if any(i >= HEAD - 8 for i in mask):
            sys.exit("stress: the serial's place in the head is a byte our edits change")

    def masked_head(self, data):
        head = bytearray(data[:HEAD])
        for i in self.mask:
            head[i] = 0
        return head

    def make(self, head=None):
        self.serial += 1
        if head is None:
            head = bytearray(self.demo[:HEAD])
            head[HEAD - 8:HEAD] = struct.pack("<Q", self.serial)
        body = os.urandom(self.size - HEAD - TRAILER)
        checksum = hashlib.sha256(bytes(self.masked_head(head)) + body).digest()
        self.sums[self.serial] = checksum
        return bytes(head) + body + MAGIC + struct.pack("<Q", self.serial) + checksum

    def serial_of(self, data):
        """The serial of a writer's version, edits allowed in the head; else None."""
        if len(data) != self.size or data[-TRAILER:-TRAILER + len(MAGIC)] != MAGIC:
            return None
        serial = struct.unpack_from("<Q", data, self.size - TRAILER + len(MAGIC))[0]
        checksum = data[-32:]
        if self.sums.get(serial) != checksum:
            return None
        if hashlib.sha256(bytes(self.masked_head(data)) + data[HEAD:-TRAILER]).digest() != checksum:
            return None
        return serial


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError):
        return None


class Writer:
    """Writes versions as an emulator does: a rename over FILE, or in place.
    A write is prepared first (its content made, a renamed write's new file
    written), so that the step aimed at a moment is only the rename or the
    rewrite."""

    def __init__(self, folder, versions):
        self.path = os.path.join(folder, STATE_NAME)
        self.versions = versions

    def prepare(self, number, in_place, keep_head, restore_times, pause, head_pause=0, **_):
        head = None
        if keep_head:
            current = read_file(self.path)
            if current is not None and len(current) >= HEAD:
                head = current[:HEAD]
        write = dict(data=self.versions.make(head), serial=self.versions.serial, in_place=in_place,
                     restore_times=restore_times, pause=pause, head_pause=head_pause,
                     new_path=f"{self.path}.new{number}")
        if not in_place:
            with open(write["new_path"], "wb") as f:
                f.write(write["data"])
        return write

    def commit(self, write):
        try:
            before = os.stat(self.path)
        except FileNotFoundError:
            before = None
        if write["in_place"]:
            fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            if write["pause"]:
                time.sleep(write["pause"])
            os.write(fd, write["data"][:HEAD])
            if write["head_pause"]:
                time.sleep(write["head_pause"])
            os.write(fd, write["data"][HEAD:])
            os.close(fd)
            if write["restore_times"] and before:
                os.utime(self.path, ns=(before.st_atime_ns, before.st_mtime_ns))
        else:
            if write["restore_times"] and before:
                os.utime(write["new_path"], ns=(before.st_atime_ns, before.st_mtime_ns))
            os.rename(write["new_path"], self.path)
        return write["serial"]


# How long a save waits for a file still being written to be still: a
# writer that pauses longer between its head and the rest cannot be seen.
QUIET_SPAN = 0.5


class Tally:
    def __init__(self):
        self.rounds = self.writes = self.lost = self.torn = self.aside = self.user_removed = 0
        self.torn_saved = self.head_only = 0
        self.torn_saved_past_wait = 0  # of torn_saved: the writer paused longer than a save waits
        self.exits = {}
        self.examples = {}

    def note(self, kind, text):
        """Keeps the first few rounds of each kind, to show how they came about."""
        kept = self.examples.setdefault(kind, [])
        if len(kept) < 3:
            kept.append(text)


def check(folder, versions, newest, tally, plan, status, message, plan_of_round):
    path = os.path.join(folder, STATE_NAME)
    found_as = None
    data = read_file(path)
    serial = versions.serial_of(data) if data is not None else None
    if serial is None:
        tally.torn += 1
        tally.torn_saved += status == 0
        tally.torn_saved_past_wait += status == 0 and any(w["head_pause"] > QUIET_SPAN for w in plan_of_round)
        what = "missing" if data is None else (
            f"{len(data)} bytes, {data[HEAD:].count(0)} zero bytes past the head")
        tally.note("torn", f"torn ({what}): {plan}; cli exit {status} {message}")
    if serial == newest:
        found_as = STATE_NAME
    else:
        for entry in sorted(os.listdir(folder)):
            other = os.path.join(folder, entry)
            if entry == STATE_NAME or not os.path.isfile(other) or os.path.islink(other):
                continue
            content = read_file(other)
            if content is not None and versions.serial_of(content) == newest:
                found_as = entry
                break
    if found_as is None:
        tally.lost += 1
        tally.note("lost", f"lost: {plan}; FILE holds {serial}; cli exit {status} {message}")
    elif found_as != STATE_NAME:
        tally.aside += 1
        tally.note("aside", f"kept aside as {found_as}: {plan}; FILE holds {serial}; cli exit {status} {message}")
    user_file = os.path.join(folder, USER_FILE)
    if read_file(user_file) != USER_CONTENT:
        tally.user_removed += 1
        tally.note("user", f"{USER_FILE} removed or changed: {plan}; cli exit {status} {message}")
        with open(user_file, "wb") as f:
            f.write(USER_CONTENT)


def random_write(rng):
    trigger = rng.randrange(len(TRIGGERS))
    after = rng.uniform(0, 0.006) if TRIGGERS[trigger][1] is None else rng.choice(
        [0, 0, rng.uniform(0, 0.0003), rng.uniform(0, 0.002)])
    in_place = rng.random() < 0.5
    return dict(trigger=trigger, after=after, in_place=in_place, keep_head=rng.random() < 0.4,
                restore_times=rng.random() < 0.4, pause=rng.choice([0, rng.uniform(0, 0.002)]),
                head_pause=rng.uniform(0, 0.6) if in_place and rng.random() < 0.2 else 0)


def describe(how):
    return (f"after {TRIGGERS[how['trigger']][0]} +{how['after'] * 1e6:.0f} µs " +
            ("in place" if how["in_place"] else "rename") + (" same head" if how["keep_head"] else "") +
            (" times restored" if how["restore_times"] else "") +
            (f" paused {how['pause'] * 1e6:.0f} µs" if how["pause"] else "") +
            (f" head only for {how['head_pause'] * 1e3:.0f} ms" if how["head_pause"] else ""))


def wait_for(how, watch, cli_run):
    """Waits for the write's moment: its event (or the save's end), then its delay."""
    matches = TRIGGERS[how["trigger"]][1]
    if matches is not None:
        poller = select.poll()
        poller.register(watch.fd, select.POLLIN)
        while cli_run.poll() is None:
            poller.poll(2)
            if any(matches(mask, name) for mask, name in watch.drain()):
                break
    if how["after"]:
        time.sleep(how["after"])


def run_folder(cli, demo_path, folder, rounds, seconds, rng):
    scratch = os.path.join(folder, "scratch")
    work = os.path.join(folder, "race")
    os.mkdir(scratch)
    os.mkdir(work)
    mask = edit_mask(cli, demo_path, scratch)
    with open(demo_path, "rb") as f:
        versions = Versions(f.read(), mask)
    writer = Writer(work, versions)
    with open(os.path.join(work, USER_FILE), "wb") as f:
        f.write(USER_CONTENT)
    watch = Watch(work)
    newest = writer.commit(writer.prepare(0, in_place=False, keep_head=False, restore_times=False, pause=0))
    tally = Tally()
    deadline = time.monotonic() + seconds
    for number in range(1, rounds + 1):
        if time.monotonic() > deadline:
            print(f"  stopped after {seconds:.0f} s", file=sys.stderr)
            break
        plan = [random_write(rng) for _ in range(2 if rng.random() < 0.25 else 1)]
        writes = [writer.prepare(i, **w) for i, w in enumerate(plan)]
        command = [cli, "set", writer.path, f"{EDITED_BOX}={number % 9999999 + 1}"]
        if number % FILL_EVERY == 0:
            command += ["--fill", "all"]
        watch.drain()
        cli_run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for write, how in zip(writes, plan):
            wait_for(how, watch, cli_run)
            newest = writer.commit(write)
            watch.drain()  # the writer's own events
        try:
            _, error_text = cli_run.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            cli_run.kill()
            _, error_text = cli_run.communicate()
        status = cli_run.returncode
        tally.rounds += 1
        tally.writes += len(writes)
        tally.head_only += sum(1 for w in plan if w["head_pause"])
        tally.exits[status] = tally.exits.get(status, 0) + 1
        told = f"round {number}: " + ", then ".join(describe(w) for w in plan)
        check(work, versions, newest, tally, told, status, error_text.decode().strip(), plan)
        if status == 3:
            tally.note("saved, but", f"saved, but: {told}; {error_text.decode().strip()}")
        if number % 1000 == 0:
            print(f"  {number} rounds: lost {tally.lost}, torn {tally.torn}", file=sys.stderr)
    leftovers = [n for n in os.listdir(work) if n.startswith(".vantorra-") and n != USER_FILE]
    return tally, leftovers


def main():
    if len(sys.argv) < 6:
        sys.exit("usage: stress.py CLI MAKE_DEMO_STATE ROUNDS SECONDS FOLDER...")
    cli, make_demo, rounds, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    rng = random.Random(os.environ.get("STRESS_SEED"))
    results = []
    for folder in sys.argv[5:]:
        kind = file_system_of(folder)
        demo = os.path.join(folder, "demo.zs1")
        subprocess.run([make_demo, demo], check=True, stdout=subprocess.DEVNULL)
        print(f"{kind} ({folder}): {rounds} rounds...", file=sys.stderr)
        started = time.monotonic()
        tally, leftovers = run_folder(cli, demo, folder, rounds, seconds, rng)
        results.append((kind, folder, tally, leftovers, time.monotonic() - started))

    print()
    print("| File system | Rounds | Writer versions (head only) | set's exit statuses (status: runs) | Lost | Torn "
          "| Torn, saved (head paused past the wait) | Kept aside | User file removed | Hidden files left | Time |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for kind, folder, tally, leftovers, spent in results:
        exits = ", ".join(f"{status}: {runs}" for status, runs in sorted(tally.exits.items()))
        print(f"| {kind} | {tally.rounds} | {tally.writes} ({tally.head_only}) | {exits} | {tally.lost} | {tally.torn} "
              f"| {tally.torn_saved} ({tally.torn_saved_past_wait}) | {tally.aside} "
              f"| {tally.user_removed} | {len(leftovers)} | {spent:.0f} s |")
    for kind, folder, tally, leftovers, _ in results:
        for examples in tally.examples.values():
            for example in examples:
                print(f"{kind}: {example}")
    return 1 if any(t.lost or t.torn for _, _, t, _, _ in results) else 0


if __name__ == "__main__":
    sys.exit(main())
