#pragma once

// One row of the table of save scenarios (cases/savecases.h) on Windows:
// the versions its files can hold and the emulator's acts, through a handle
// of its own on the savestate.
#include "cases/savecases.h"
#include "winfiles.h"

#include "savestate/windows/handle.h"

#include <algorithm>
#include <string>

namespace savescene {

using savestate::Bytes;
using cases::Held;
using cases::SaveAct;

inline constexpr std::size_t headSize = 23414;
inline constexpr std::size_t editedAt = 5731;  // where txtLevel(0) = 77 goes

// The same bytes as the POSIX suites' savestate: a signature, then a
// repeating pattern.
inline Bytes fixtureState(std::size_t size = headSize + 100)
{
    Bytes state(size);
    for (std::size_t i = 0; i < size; ++i)
        state[i] = std::uint8_t((i * 7 + 3) & 0xFF);
    const std::string header = "ZSNES Save State File V143\x1A\x8F";
    std::copy(header.begin(), header.end(), state.begin());
    return state;
}

// The row's files: the savestate, its backup and the versions they can hold,
// and the emulator's handle of the savestate.
struct Scene {
    const cases::SaveCase &row;
    std::wstring state, backup;
    Bytes original, edited, emulator;
    savestate::windows::Handle emulatorFile;

    Scene(const cases::SaveCase &ofRow, const std::wstring &folder)
        : row(ofRow), state(folder + L"\\slot.zs2"), backup(state + L".bak"),
          original(fixtureState(ofRow.large ? 17 * 1024 * 1024 : headSize + 100)), emulator(fixtureState())
    {
        emulator[5855] = 42;
        emulator[headSize + 50] = std::uint8_t(~emulator[headSize + 50]);
        if (row.loaded == Held::EmulatorHead)
            original.assign(emulator.begin(), emulator.begin() + std::ptrdiff_t(headSize));
        edited = original;
        edited[editedAt] = 77;
    }

    static Bytes bytesOfText(const std::string &text) { return Bytes(text.begin(), text.end()); }

    Bytes bytesOf(Held held) const
    {
        switch (held) {
        case Held::None: return {};
        case Held::Original: return original;
        case Held::Edited: return edited;
        case Held::Emulator: return emulator;
        case Held::EmulatorHead: return Bytes(emulator.begin(), emulator.begin() + std::ptrdiff_t(headSize));
        case Held::EditedOnEmulator: {
            Bytes mixed = emulator;
            std::copy(edited.begin(), edited.begin() + std::ptrdiff_t(headSize), mixed.begin());
            return mixed;
        }
        case Held::OlderBackup: return bytesOfText("the backup of an older version");
        case Held::Outside: return bytesOfText("another program's file");
        }
        return {};
    }

    void emulatorWrites(std::size_t from)
    {
        OVERLAPPED at{};
        at.Offset = DWORD(from);
        DWORD written = 0;
        WriteFile(emulatorFile.get(), emulator.data() + from, DWORD(emulator.size() - from), &written, &at);
    }

    void act()
    {
        switch (row.act) {
        case SaveAct::WriteRest: emulatorWrites(headSize); break;
        case SaveAct::RewriteHead: emulatorWrites(0); break;
        case SaveAct::Rename: {
            const std::wstring other = state + L".emulator";
            winfiles::writeAll(other, emulator);
            MoveFileExW(other.c_str(), state.c_str(), MOVEFILE_REPLACE_EXISTING);
            break;
        }
        case SaveAct::Kill: TerminateProcess(GetCurrentProcess(), 77); break;
        case SaveAct::Fail:
        case SaveAct::CutInCommit:  // in StepSystem::replaceFile
        case SaveAct::WriteRestAndSaveAgain:       // rows of their own on this system
        case SaveAct::WriteRestAndTakeBackupName:
        case SaveAct::Nothing: break;
        }
    }
};

}  // namespace savescene
