#pragma once

// The real system with faults a test chooses: before the nth call of a kind
// it runs the test's action (another program writing the savestate, a
// kill), then lets the call fail with an errno or go on. It can also lack
// what some file systems lack.
#include "cases/savecases.h"
#include "savestate/posix/system.h"

#include <functional>
#include <vector>

enum class Call {
    OpenByPath,     // opening a file by its whole name: the load, the save's read, the read-back
    CreateNewFile,  // a new file in a folder, named or not
    Write,
    Sync,           // of a file or a folder
    Exchange,       // swapping two names
    Rename,
    Link,
    Unlink,
    StatEntry,      // looking at a folder's entry without opening it
    GetAttribute,
    SetAttribute,
    Pause,          // the save waiting for the savestate to be still
};

class FaultySystem : public savestate::posix::System {
public:
    struct Fault {
        Fault(Call what, int which = 1) : call(what), nth(which) {}
        Call call;
        int nth;                       // counted from the system's installation
        std::function<void()> before;  // runs first, when set
        int error = 0;                 // then the call fails with it, when not 0
        std::function<void()> after;   // runs after the call, when set and it did not fail
    };

    void add(Fault fault) { faults_.push_back(std::move(fault)); }
    // What the file system of a row lacks.
    bool lacksExchange = false;
    bool lacksUnnamedFiles = false;
    bool lacksLinks = false;        // as exFAT and most FUSE file systems
    bool lacksRenameFlags = false;  // renameat2 takes no flags (FUSE): no exchange, no "not over another"
    // Added to every device number, as when a disk is mounted from another device.
    unsigned deviceShift = 0;

    int openAt(int folder, const char *name, int flags, mode_t mode) override;
    int fstat(int descriptor, struct stat *facts) override;
    int fstatAt(int folder, const char *name, struct stat *facts, int flags) override;
    int renameAt2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) override;
    int linkAt(int fromFolder, const char *from, int toFolder, const char *to, int flags) override;
    int unlinkAt(int folder, const char *name, int flags) override;
    int fsync(int descriptor) override;
    ssize_t pwrite(int descriptor, const void *data, size_t size, off_t offset) override;
    ssize_t fgetxattr(int descriptor, const char *name, void *value, size_t size) override;
    int fsetxattr(int descriptor, const char *name, const void *value, size_t size, int flags) override;
    // The clock runs an hour ahead, so that every file seems to have been
    // still for long and no save waits; a test of the wait sets realClock.
    std::int64_t nowNs() override;
    void pause(std::int64_t nanoseconds) override;
    bool realClock = false;

    // A system that lacks what a row's file system lacks (cases::Lacking bits).
    static FaultySystem lacking(unsigned lacks);
    // The call that starts a step of a save on this system under those
    // lacks; nth counts the steps of the kind that repeat (the waits).
    static Fault callOf(cases::SaveStep step, unsigned lacks, int nth = 1);

private:
    // Runs the faults due at this call; returns the errno to fail it with, or 0.
    int due(Call call);
    // Runs the after actions of the call just made.
    void done(Call call);
    template <typename Result, typename Real> Result around(Call call, Real real);

    std::vector<Fault> faults_;
    std::vector<int> seen_ = std::vector<int>(16, 0);
};
