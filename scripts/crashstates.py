"""Enumerates the states a power cut or a kill leaves at each system call of
a save, on a loop-mounted ext4 image. See crashstates.sh.

For each path (the exchange; the rename fallback, where renameat2's exchange
is failed with EINVAL; the write in place, for a file with two names) a first
save is traced to list its calls that change the disk. Then, for each such
call, a fresh savestate is saved again and held at that call (strace stops
it there with SIGSTOP); then either the power is cut (EXT4_IOC_SHUTDOWN with
EXT4_GOING_FLAGS_NOLOGFLUSH: what the journal did not commit is gone) and
the image is mounted (the journal replays), checked with e2fsck -fn and
mounted again, or the save is
killed. The variant "power cut, data written back" first writes back the
dirty data pages of every file of the folder and every file the held save
has open (sync_file_range, as the kernel's writeback may at any moment),
without a sync: the data can then be on the disk while the journal does not
yet say what it belongs to. Checked after each: FILE is whole (the version read or the edit),
FILE.bak is the version read or the older backup, the version read survives
in some file, and a following save leaves FILE.bak the version read.
"""
import ctypes
import fcntl
import os
import struct
import subprocess
import sys
import tempfile
import time

EXT4_IOC_SHUTDOWN = 0x8004587D
EXT4_GOING_FLAGS_NOLOGFLUSH = 2
SYNC_FILE_RANGE_ALL = 1 | 2 | 4  # wait before, write, wait after
CUTS = ("power cut", "power cut, data written back", "kill")
CHANGING = "openat,pwrite64,write,fsync,fdatasync,renameat2,renameat,linkat,unlinkat,fsetxattr,ftruncate,copy_file_range"
PATHS = {
    "exchange": [],
    "rename fallback": ["-e", "inject=renameat2:error=EINVAL:when=1"],
    "in place": [],
}


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


class Image:
    def __init__(self, folder):
        self.path = os.path.join(folder, "ext4.img")
        self.point = os.path.join(folder, "mnt")
        os.mkdir(self.point)
        run(["truncate", "-s", "64M", self.path], check=True)
        run(["mkfs.ext4", "-q", "-F", self.path], check=True)

    def mount(self):
        run(["mount", "-o", "loop,commit=60", self.path, self.point], check=True)

    def unmount(self):
        """Unmounts, once the killed save has let go of it."""
        for _ in range(100):
            if run(["umount", self.point]).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("cannot unmount " + self.point + ": " + run(["umount", self.point]).stderr)

    def cut_power(self):
        fd = os.open(self.point, os.O_RDONLY)
        try:
            fcntl.ioctl(fd, EXT4_IOC_SHUTDOWN, struct.pack("I", EXT4_GOING_FLAGS_NOLOGFLUSH))
        finally:
            os.close(fd)

    def write_back(self, folder, pids):
        """Writes the dirty data pages of the folder's files and of the
        regular files on the image the processes hold open, and waits for
        them, without syncing any metadata."""
        libc = ctypes.CDLL(None, use_errno=True)
        libc.sync_file_range.argtypes = [ctypes.c_int, ctypes.c_int64, ctypes.c_int64, ctypes.c_uint]
        paths = [os.path.join(folder, name) for name in os.listdir(folder)]
        for pid in pids:
            fds = f"/proc/{pid}/fd"
            for fd in os.listdir(fds) if os.path.isdir(fds) else []:
                paths.append(os.path.join(fds, fd))
        device = os.stat(self.point).st_dev
        for path in paths:
            try:
                # A held file is reached through its descriptor's link, which may have no name.
                fd = os.open(path, os.O_RDONLY if path.startswith("/proc/") else os.O_RDONLY | os.O_NOFOLLOW)
            except OSError:
                continue
            try:
                facts = os.fstat(fd)
                if facts.st_dev == device and (facts.st_mode & 0o170000) == 0o100000:
                    if libc.sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_ALL) != 0:
                        raise OSError(ctypes.get_errno(), "sync_file_range " + path)
            finally:
                os.close(fd)

    def clean(self):
        return run(["e2fsck", "-fn", self.path]).returncode == 0


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())


class Run:
    def __init__(self, cli, demo, image):
        self.cli, self.image = cli, image
        self.folder = os.path.join(image.point, "saves")
        self.state = os.path.join(self.folder, "slot.zst")
        self.backup = self.state + ".bak"
        with open(demo, "rb") as f:
            self.original = f.read()
        self.older = b"an older backup"

    def prepare(self, path):
        """A savestate written by another program (not this one's mark), an
        older backup, all synced; with a second name for the write in place."""
        os.makedirs(self.folder, exist_ok=True)
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        write(self.state, self.original)
        write(self.backup, self.older)
        if path == "in place":
            os.link(self.state, os.path.join(self.folder, "second.zst"))
        os.sync()
        time.sleep(0.6)  # still for the save's wait

    def save(self, gold, extra=(), stop=None):
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + CHANGING, *extra]
        if stop:
            command += ["-e", f"inject={stop[0]}:signal=SIGSTOP:when={stop[1]}"]
        return subprocess.Popen(command + [self.cli, "set", self.state, f"txtGold={gold}"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def calls(self, path):
        """The changing calls of a save on this path, as (name, nth)."""
        self.prepare(path)
        log = os.path.join(os.path.dirname(self.image.path), "trace")
        run(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + CHANGING, *PATHS[path], self.cli, "set",
             self.state, "txtGold=1"], check=True)
        seen, points = {}, []
        with open(log) as f:
            for line in f:
                name = line.split("(", 1)[0].split()[-1]
                if name == "openat" and "O_CREAT" not in line and "O_TMPFILE" not in line and "O_RDWR" not in line:
                    seen[name] = seen.get(name, 0) + 1
                    continue
                seen[name] = seen.get(name, 0) + 1
                points.append((name, seen[name]))
        return points

    @staticmethod
    def traced(process):
        """The save strace started, by its process id."""
        children = read(f"/proc/{process.pid}/task/{process.pid}/children") or b""
        return [int(pid) for pid in children.split()]

    def stopped(self, process):
        """Waits until the traced save is stopped, or has ended."""
        for _ in range(400):
            if process.poll() is not None:
                return False
            for pid in self.traced(process):
                stat = read(f"/proc/{pid}/stat") or b""
                if b") T " in stat or b") t " in stat:
                    return True
            time.sleep(0.05)
        return False

    def check(self, path, point, how, counts):
        edited_ok = lambda data: data is not None and len(data) == len(self.original)
        file_now, backup_now = read(self.state), read(self.backup)
        whole = file_now == self.original or (edited_ok(file_now) and file_now[23414:] == self.original[23414:])
        backup_ok = backup_now in (self.original, self.older)
        survives = any(read(os.path.join(self.folder, n)) == self.original for n in os.listdir(self.folder))
        follow = run([self.cli, "set", self.state, "txtGold=77"]).returncode == 0
        after = read(self.backup) == self.original if follow else False
        for name, ok in (("FILE whole", whole), ("FILE.bak read or older", backup_ok),
                         ("version read survives", survives), ("next save backs it up", after)):
            counts[name] = counts.get(name, 0) + ok
            if not ok:
                print(f"  {path}, {how} at {point[0]} #{point[1]}: {name} fails", file=sys.stderr)


def main():
    cli, demo = sys.argv[1], sys.argv[2]
    # A sanitized build's leak check cannot run under ptrace.
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    with tempfile.TemporaryDirectory(prefix="vantorra-crash-") as folder:
        image = Image(folder)
        image.mount()
        try:
            rows = enumerate_states(cli, demo, image)
        finally:
            if os.path.ismount(image.point):
                image.unmount()
    print_table(rows)
    names = ("FILE whole", "FILE.bak read or older", "version read survives", "next save backs it up")
    return 1 if any(any(counts.get(n, 0) != total for n in names) or (clean != "-" and clean != total)
                    for _, _, total, clean, counts in rows) else 0


def enumerate_states(cli, demo, image):
    runner = Run(cli, demo, image)
    rows = []
    for path, extra in PATHS.items():
        points = runner.calls(path)
        for how in CUTS:
            counts, clean, stops = {}, 0, 0
            for point in points:
                runner.prepare(path)
                process = runner.save(2, extra, point)
                held = runner.stopped(process)
                stops += held
                if how == "power cut, data written back" and held:
                    image.write_back(runner.folder, runner.traced(process))
                if how.startswith("power cut") and held:
                    runner.image.cut_power()
                for pid in runner.traced(process):
                    os.kill(pid, 9)
                process.kill()
                process.wait()
                if how.startswith("power cut"):  # mounted once to replay the journal, then checked
                    image.unmount()
                    image.mount()
                    image.unmount()
                    clean += image.clean()
                    image.mount()
                runner.check(path, point, how, counts)
            counts["held"] = stops
            rows.append((path, how, len(points), clean if how.startswith("power cut") else "-", counts))
    return rows


def print_table(rows):
    print("| Path | Cut | Cut points | held there | e2fsck clean | FILE whole | FILE.bak read or older "
          "| version read survives | next save backs it up |")
    print("|---|---|---|---|---|---|---|---|---|")
    names = ("held", "FILE whole", "FILE.bak read or older", "version read survives", "next save backs it up")
    for path, how, total, clean, counts in rows:
        print(f"| {path} | {how} | {total} | {counts['held']} | {clean} | " +
              " | ".join(str(counts.get(n, 0)) for n in names[1:]) + " |")


if __name__ == "__main__":
    sys.exit(main())
