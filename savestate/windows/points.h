#pragma once

// The points of a save on Windows where a test may end the process, to
// leave behind exactly what a save killed there leaves.
namespace savestate::windows {

enum class SavePoint {
    NewContentWritten,  // the hidden new file is whole, not yet checked
    Checked,            // the file is the version read, the commit is next
    Committed,          // the new content is the file; the old one has its hidden name
    BackupPlaced,       // the old version is FILE.bak, or gone
};
using PointHook = void (*)(SavePoint);
// Called at each step of every save in this process; none by default.
void setPointHook(PointHook hook);

}  // namespace savestate::windows
