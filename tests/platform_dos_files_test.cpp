// DOS files over the game directory: names, errors, the safe create, directory search.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Strips the write bit from owner, group and others and leaves the read bits, so the file can
// still be opened for reading. relative is a host path under the directory, spelled as on disk,
// not a DOS name.
void MakeReadOnly(const support::TempDir& dir, const std::string& relative) {
    fs::permissions(dir.path() + "/" + relative,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Reads through the DOS calls in 7-byte chunks until one comes back short. "shipped sprite" has 14
// bytes, so it takes reads of 7, 7 and 0: a length that is a multiple of 7 needs the extra empty
// read to end the loop. A failed open gives "<error>", whatever its number.
std::string ReadAll(std::string_view dos_name) {
    uint16_t handle = 0;
    if (pc::DosOpen(dos_name, pc::OpenMode::Read, handle) != pc::kDosOk) return "<error>";
    std::string text;
    char chunk[7];
    uint16_t done = 0;
    do {
        EXPECT_EQ(pc::DosRead(handle, chunk, sizeof chunk, done), pc::kDosOk);
        text.append(chunk, done);
    } while (done == sizeof chunk);
    EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    return text;
}

// Creates, writes and closes in one go and returns the first failing result of the create or the
// close. The close matters because the content reaches the real name only there. The count passed
// to DosWrite has 16 bits, so bytes must stay below 65536; the check on done would show a cut
// length.
uint16_t CreateWith(std::string_view dos_name, const std::string& bytes) {
    uint16_t handle = 0;
    const uint16_t result = pc::DosCreate(dos_name, handle);
    if (result != pc::kDosOk) return result;
    uint16_t done = 0;
    EXPECT_EQ(pc::DosWrite(handle, bytes.data(), uint16_t(bytes.size()), done), pc::kDosOk);
    EXPECT_EQ(done, bytes.size());
    return pc::DosClose(handle);
}

TEST(DosNames, LookupIgnoresCaseInEveryComponent) {
    support::Machine machine;
    machine.dir.Write("gfx/Bomba.IMM", "sprite");
    machine.dir.Write("MAPS/one.map", "map");
    EXPECT_EQ(ReadAll("gfx\\bomba.imm"), "sprite");
    EXPECT_EQ(ReadAll("GFX\\BOMBA.IMM"), "sprite");
    EXPECT_EQ(ReadAll("maps\\ONE.MAP"), "map");
    // Either slash separates components, and the next line shows that a drive letter with a root
    // backslash still lands in the game directory.
    EXPECT_EQ(ReadAll("maps/one.map"), "map");
    EXPECT_EQ(ReadAll("C:\\maps\\one.map"), "map");
    // The resolved path carries the spelling found on disk, not the one asked for: Gfx becomes gfx
    // and BOMBA.imm becomes Bomba.IMM.
    EXPECT_EQ(pc::ResolveDosName("Gfx\\BOMBA.imm"), machine.dir.path() + "/gfx/Bomba.IMM");
}

TEST(DosNames, ANameNeverLeadsOutOfTheGameDirectory) {
    support::TempDir outside;
    outside.Write("secret.txt", "private");
    support::Machine machine;
    machine.dir.Write("maps/one.map", "map");
    // Up one level and down into the other temporary directory by its real name: with both
    // directories under one parent, a plain host lookup would find secret.txt here.
    const std::string escape = "..\\" + fs::path(outside.path()).filename().string() + "\\secret.txt";
    uint16_t handle = 0;
    EXPECT_EQ(pc::DosOpen(escape, pc::OpenMode::Read, handle), pc::kDosPathNotFound);
    // One component down and two up ends one level above the root, so the depth counts along the
    // way, not just a leading "..".
    EXPECT_EQ(pc::DosOpen("maps\\..\\..\\x", pc::OpenMode::Read, handle), pc::kDosPathNotFound);
    EXPECT_EQ(pc::DosCreate("..\\made.txt", handle), pc::kDosPathNotFound);
    EXPECT_FALSE(fs::exists(fs::path(machine.dir.path()).parent_path() / "made.txt"));
    // A refused name resolves to the empty string, where DosOpen reports a number.
    EXPECT_EQ(pc::ResolveDosName(escape), "");
    // Going down and up again inside the directory is fine.
    EXPECT_EQ(ReadAll("maps\\..\\maps\\one.map"), "map");
}

TEST(DosErrors, NumbersForTheFailures) {
    support::Machine machine;
    machine.dir.Write("maps/one.map", "map");
    machine.dir.Write("locked.dat", "old");
    MakeReadOnly(machine.dir, "locked.dat");
    uint16_t handle = 0;
    EXPECT_EQ(pc::DosOpen("missing.dat", pc::OpenMode::Read, handle), pc::kDosFileNotFound);
    // The failing component picks the number: a missing last name in an existing directory is file
    // not found, while a missing directory before it, as in the next line, is path not found.
    EXPECT_EQ(pc::DosOpen("maps\\missing.map", pc::OpenMode::Read, handle), pc::kDosFileNotFound);
    EXPECT_EQ(pc::DosOpen("nodir\\one.map", pc::OpenMode::Read, handle), pc::kDosPathNotFound);
    EXPECT_EQ(pc::DosCreate("nodir\\new.dat", handle), pc::kDosPathNotFound);
    EXPECT_EQ(pc::DosOpen("locked.dat", pc::OpenMode::Write, handle), pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosOpen("locked.dat", pc::OpenMode::ReadWrite, handle), pc::kDosAccessDenied);
    // A directory does exist, so opening or creating over it is denied rather than reported as not
    // found.
    EXPECT_EQ(pc::DosOpen("maps", pc::OpenMode::Read, handle), pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosCreate("maps", handle), pc::kDosAccessDenied);
    EXPECT_EQ(ReadAll("locked.dat"), "old");   // reading a read-only file is fine
    uint16_t done = 0;
    uint32_t position = 0;
    char byte = 0;
    // No file is open at this point: the opens and creates above failed and ReadAll closed its own
    // handle. So 17, 3, 99 and 12 are all invalid, wherever the handle table begins and ends.
    EXPECT_EQ(pc::DosRead(17, &byte, 1, done), pc::kDosInvalidHandle);
    EXPECT_EQ(pc::DosWrite(3, &byte, 1, done), pc::kDosInvalidHandle);
    EXPECT_EQ(pc::DosSeek(99, 0, pc::SeekFrom::Start, position), pc::kDosInvalidHandle);
    EXPECT_EQ(pc::DosClose(12), pc::kDosInvalidHandle);
}

TEST(DosErrors, WritingAFileOpenedForReadingIsDenied) {
    support::Machine machine;
    machine.dir.Write("a.dat", "abc");
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosOpen("a.dat", pc::OpenMode::Read, handle), pc::kDosOk);
    uint16_t done = 0;
    // The mode given at the open decides this, not the permissions of the file, which was left
    // writable.
    EXPECT_EQ(pc::DosWrite(handle, "x", 1, done), pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    EXPECT_EQ(pc::DosClose(handle), pc::kDosInvalidHandle);   // closed once only
    EXPECT_EQ(machine.dir.Read("a.dat"), "abc");
}

TEST(DosErrors, TheHandleTableRunsOut) {
    support::Machine machine;
    machine.dir.Write("a.dat", "abc");
    std::vector<uint16_t> handles;
    uint16_t handle = 0;
    while (pc::DosOpen("a.dat", pc::OpenMode::Read, handle) == pc::kDosOk) handles.push_back(handle);
    // Handle numbers start at kDosFirstHandle, so the table holds kDosMaxHandles less the numbers
    // below it. One file may be open through all of them at once.
    EXPECT_EQ(handles.size(), size_t(pc::kDosMaxHandles - pc::kDosFirstHandle));
    EXPECT_EQ(handles.front(), pc::kDosFirstHandle);
    // The loop above ended on a failure without keeping its number, so the open is tried once more
    // to see which one it was.
    EXPECT_EQ(pc::DosOpen("a.dat", pc::OpenMode::Read, handle), pc::kDosTooManyFiles);
    for (uint16_t h : handles) EXPECT_EQ(pc::DosClose(h), pc::kDosOk);
}

TEST(DosCreate, TheNewContentReplacesTheFileOnlyAtClose) {
    support::Machine machine;
    machine.dir.Write("options.dat", "old settings");
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosCreate("OPTIONS.DAT", handle), pc::kDosOk);
    uint16_t done = 0;
    ASSERT_EQ(pc::DosWrite(handle, "new", 3, done), pc::kDosOk);
    // The written bytes are held apart until the close, so a reader still gets the complete old
    // file while the new one is being written.
    EXPECT_EQ(machine.dir.Read("options.dat"), "old settings");
    EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("options.dat"), "new");
    EXPECT_FALSE(machine.dir.Exists("options.dat.~tmp"));
    // The create matched options.dat without regard to case and replaces that file. Using the
    // spelling it was given would leave two files on a case-sensitive file system, and later
    // lookups would have two candidates.
    EXPECT_FALSE(machine.dir.Exists("OPTIONS.DAT"));   // the existing name is kept
}

TEST(DosCreate, ANewFileAppearsAtCloseUnderTheGivenName) {
    support::Machine machine;
    EXPECT_EQ(CreateWith("highscr.dat", "scores"), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("highscr.dat"), "scores");
    // A second create starts from nothing, so closing after a write of zero bytes leaves an empty
    // file and not the six bytes of "scores".
    EXPECT_EQ(CreateWith("highscr.dat", ""), pc::kDosOk);   // created anew: empty
    EXPECT_EQ(machine.dir.Read("highscr.dat"), "");
}

TEST(DosCreate, AReadOnlyFileIsDeniedAndStaysUntouched) {
    support::Machine machine;
    machine.dir.Write("options.dat", "keep me");
    MakeReadOnly(machine.dir, "options.dat");
    uint16_t handle = 0;
    // The refusal comes at the create, before anything is written, so the caller doesn't learn of
    // it only at the close.
    EXPECT_EQ(pc::DosCreate("options.dat", handle), pc::kDosAccessDenied);
    EXPECT_EQ(machine.dir.Read("options.dat"), "keep me");
    EXPECT_FALSE(machine.dir.Exists("options.dat.~tmp"));
}

TEST(DosCreate, AnUnfinishedFileIsDroppedAtProgramEnd) {
    support::Machine machine;
    machine.dir.Write("options.dat", "old");
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosCreate("options.dat", handle), pc::kDosOk);
    uint16_t done = 0;
    pc::DosWrite(handle, "half", 4, done);
    // DosCloseAll is not a DosClose for each handle: it throws away creates still in progress,
    // where DosClose would put "half" in place of "old". A program that wants its file kept must
    // close it itself first.
    pc::DosCloseAll();
    EXPECT_EQ(machine.dir.Read("options.dat"), "old");
    EXPECT_FALSE(machine.dir.Exists("options.dat.~tmp"));
    EXPECT_EQ(pc::DosClose(handle), pc::kDosInvalidHandle);
}

// The position moves like this: the end is 10, the seek goes to 4, reading "45" leaves it at 6,
// and one back gives 5. The empty write then cuts the file there, leaving "01234".
TEST(DosFiles, SeekAndZeroByteWriteTruncates) {
    support::Machine machine;
    machine.dir.Write("a.dat", "0123456789");
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosOpen("a.dat", pc::OpenMode::ReadWrite, handle), pc::kDosOk);
    uint32_t position = 0;
    EXPECT_EQ(pc::DosSeek(handle, 0, pc::SeekFrom::End, position), pc::kDosOk);
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(pc::DosSeek(handle, 4, pc::SeekFrom::Start, position), pc::kDosOk);
    char two[2];
    uint16_t done = 0;
    EXPECT_EQ(pc::DosRead(handle, two, 2, done), pc::kDosOk);
    EXPECT_EQ(std::string(two, done), "45");
    EXPECT_EQ(pc::DosSeek(handle, -1, pc::SeekFrom::Current, position), pc::kDosOk);
    EXPECT_EQ(position, 5u);
    // A write of zero bytes is not a no-op: it sets the file's length to the current position.
    // Code that writes a computed count must expect this when the count is 0.
    EXPECT_EQ(pc::DosWrite(handle, "", 0, done), pc::kDosOk);
    EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("a.dat"), "01234");
}

// Positions are 32-bit and wrap instead of failing. From the start, -100 gives 0xFFFFFF9C; from
// position 3, -5 gives -2, which is 0xFFFFFFFE; from the end at 10, -12 gives the same -2.
TEST(DosFiles, APositionBeforeTheStartWrapsFarPastTheEnd) {
    support::Machine machine;
    machine.dir.Write("a.dat", "0123456789");
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosOpen("a.dat", pc::OpenMode::Read, handle), pc::kDosOk);
    struct Case { int32_t offset; pc::SeekFrom from; uint32_t position; };
    for (Case c : {Case{-100, pc::SeekFrom::Start, 0xFFFFFF9Cu},
                   Case{3, pc::SeekFrom::Start, 3u},
                   Case{-5, pc::SeekFrom::Current, 0xFFFFFFFEu},
                   Case{-12, pc::SeekFrom::End, 0xFFFFFFFEu}}) {
        // A relative seek depends on where the previous case left the handle, so the position is
        // first set to 3.
        if (c.from == pc::SeekFrom::Current) {
            uint32_t at = 0;
            ASSERT_EQ(pc::DosSeek(handle, 3, pc::SeekFrom::Start, at), pc::kDosOk);
        }
        uint32_t position = 0;
        EXPECT_EQ(pc::DosSeek(handle, c.offset, c.from, position), pc::kDosOk) << c.offset;
        EXPECT_EQ(position, c.position) << c.offset;
        char byte = 0;
        // Starts at a value no one-byte read can return, so a read that leaves done alone would
        // fail the check below.
        uint16_t done = 99;
        EXPECT_EQ(pc::DosRead(handle, &byte, 1, done), pc::kDosOk) << c.offset;
        // Reading beyond the end succeeds with a count of 0. Of the four cases only position 3
        // lies inside the ten bytes and yields one.
        EXPECT_EQ(done, c.position < 10 ? 1 : 0) << c.offset;
    }
    EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
}

// ---- find first / find next ------------------------------------------------------------

struct Found {
    std::string name;
    uint8_t attr;
};

// Collects matches until the first result that isn't kDosOk. The end of the list and an error such
// as a missing directory therefore look alike here, and tests that care about the number call
// FindFirst themselves.
std::vector<Found> Search(const std::string& pattern, uint8_t mask) {
    std::vector<Found> found;
    pc::SearchRec rec;
    for (uint16_t r = pc::FindFirst(pattern, mask, rec); r == pc::kDosOk; r = pc::FindNext(rec)) {
        // The name and attribute are copied out now, because FindNext reuses rec for the next
        // match.
        found.push_back(Found{rec.name, rec.attr});
    }
    return found;
}

std::vector<std::string> Names(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    return names;
}

// The host names of dir in the order the file system lists them.
std::vector<std::string> DirectoryOrder(const std::string& dir) {
    // Nothing is filtered, so ".", ".." and hidden names come along and callers pick out those
    // they expect. The directory must exist.
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return names;
}

// Seven plain files here match *.map in 8.3 form, locked.map among them, along with the directory
// sub.map and one notes.txt. The other four names have no 8.3 form and must not show up in any
// search. The counts in the tests below rest on this set.
class MapSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const char* maps[] = {"one.map", "Two.MAP", "arena.map", "z1.map", "q.map", "b.map"};
        for (const char* name : maps) machine.dir.Write(std::string("maps/") + name, "x");
        machine.dir.Write("maps/notes.txt", "x");
        machine.dir.Write("maps/verylongname.map", "x");   // not 8.3
        machine.dir.Write("maps/a.b.map", "x");            // two dots
        machine.dir.Write("maps/.hidden.map", "x");
        machine.dir.Write("maps/x.mapx", "x");              // extension too long
        // A directory whose name fits *.map, so that only the attribute mask can keep it out of a
        // search.
        fs::create_directory(machine.dir.path() + "/maps/sub.map");
        machine.dir.Write("maps/locked.map", "x");
        MakeReadOnly(machine.dir, "maps/locked.map");
    }
    support::Machine machine;
};

TEST_F(MapSearch, ListsMatchingEntriesUpperCasedInDirectoryOrder) {
    // locked.map belongs here although the mask is 0: a read-only file is listed without being
    // asked for, unlike a directory.
    const std::set<std::string> listed = {"one.map", "Two.MAP", "arena.map", "z1.map",
                                          "q.map", "b.map", "locked.map"};
    std::vector<std::string> expected;
    for (const std::string& name : DirectoryOrder(machine.dir.path() + "/maps")) {
        if (!listed.count(name)) continue;
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        expected.push_back(upper);
    }
    // Makes sure all seven names were really found on disk, so the comparison below can't succeed
    // against a shortened list.
    ASSERT_EQ(expected.size(), listed.size());
    EXPECT_EQ(Names(Search("maps\\*.map", 0)), expected);
    EXPECT_EQ(Names(Search("MAPS\\*.MAP", 0)), expected);
}

TEST_F(MapSearch, ADirectoryMatchesOnlyWhenTheMaskAsksForIt) {
    // 63 sets all of the low six attribute bits, so this mask takes in directories as well.
    const std::vector<Found> all = Search("maps\\*.map", 63);
    const auto sub = std::find_if(all.begin(), all.end(), [](const Found& f) { return f.name == "SUB.MAP"; });
    ASSERT_NE(sub, all.end());
    EXPECT_EQ(sub->attr & pc::kAttrDirectory, pc::kAttrDirectory);
    EXPECT_EQ(all.size(), 8u);
    const std::vector<std::string> plain = Names(Search("maps\\*.map", 0));
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "SUB.MAP"), 0);
    EXPECT_EQ(plain.size(), 7u);
    // The directory bit adds directories to the plain files and does not narrow the search to
    // them: 7 files and SUB.MAP make 8.
    EXPECT_EQ(Names(Search("maps\\*.map", pc::kAttrDirectory)).size(), 8u);
}

TEST_F(MapSearch, AttributesOfFiles) {
    for (const Found& f : Search("maps\\*.map", 63)) {
        if (f.name == "LOCKED.MAP") {
            // The read-only attribute comes from the missing write permission on the host file.
            // Plain files carry the archive attribute either way.
            EXPECT_EQ(f.attr, pc::kAttrArchive | pc::kAttrReadOnly);
        } else if (f.name != "SUB.MAP") {
            EXPECT_EQ(f.attr, pc::kAttrArchive) << f.name;
        }
    }
}

TEST_F(MapSearch, WildcardsMatchOnTheEightPlusThreeForm) {
    EXPECT_EQ(Names(Search("maps\\?.map", 0)).size(), 2u);       // Q.MAP, B.MAP
    EXPECT_EQ(Names(Search("maps\\z?.map", 0)), (std::vector<std::string>{"Z1.MAP"}));
    EXPECT_EQ(Names(Search("maps\\*.txt", 0)), (std::vector<std::string>{"NOTES.TXT"}));
    EXPECT_EQ(Names(Search("maps\\notes.*", 0)), (std::vector<std::string>{"NOTES.TXT"}));
    EXPECT_EQ(Names(Search("maps\\o*.m*", 0)), (std::vector<std::string>{"ONE.MAP"}));
    EXPECT_TRUE(Search("maps\\*", 0).empty());   // "*" alone: names without an extension
    // The seven map files, SUB.MAP and NOTES.TXT make nine. That leaves no room for "." and "..",
    // nor for the names that don't fit 8.3.
    EXPECT_EQ(Search("maps\\*.*", 63).size(), 9u);
}

TEST_F(MapSearch, TheEndAndAMissingDirectory) {
    pc::SearchRec rec;
    // An existing directory without a match gives no more files, while a missing directory gives
    // path not found, so a caller can tell the two apart.
    EXPECT_EQ(pc::FindFirst("maps\\*.xyz", 63, rec), pc::kDosNoMoreFiles);
    EXPECT_EQ(pc::FindFirst("nodir\\*.map", 63, rec), pc::kDosPathNotFound);
    ASSERT_EQ(pc::FindFirst("maps\\one.map", 63, rec), pc::kDosOk);
    EXPECT_STREQ(rec.name, "ONE.MAP");
    EXPECT_EQ(rec.size, 1u);
    // A continuation that fails keeps the name last reported, and keeps failing.
    EXPECT_EQ(pc::FindNext(rec), pc::kDosNoMoreFiles);
    EXPECT_STREQ(rec.name, "ONE.MAP");
    EXPECT_EQ(pc::FindNext(rec), pc::kDosNoMoreFiles);
    EXPECT_STREQ(rec.name, "ONE.MAP");
}

// The state of a search lives in its SearchRec. Starting b between two steps of a neither restarts
// a nor changes its pattern, and stepping a leaves the name in b alone.
TEST_F(MapSearch, TwoSearchesRunSideBySide) {
    pc::SearchRec a, b;
    ASSERT_EQ(pc::FindFirst("maps\\*.map", 0, a), pc::kDosOk);
    const std::string first = a.name;
    ASSERT_EQ(pc::FindFirst("maps\\*.txt", 0, b), pc::kDosOk);
    ASSERT_EQ(pc::FindNext(a), pc::kDosOk);
    EXPECT_NE(first, a.name);
    EXPECT_STREQ(b.name, "NOTES.TXT");
}

}  // namespace

namespace {

// ---- a writable directory over a read-only one ------------------------------------------

// The machine's directory over a read-only one with a map of the same name, one of its
// own and a directory the writable one does not have.
struct Layered : ::testing::Test {
    support::Machine machine;
    support::TempDir data;
    void SetUp() override {
        machine.dir.Write("maps/b.map", "users b");
        // Differs in case from the shipped shared.map, so hiding the lower layer's file has to
        // work on the DOS name and not on the host spelling.
        machine.dir.Write("maps/Shared.map", "users shared");
        data.Write("maps/shared.map", "shipped shared");
        data.Write("maps/c.map", "shipped c");
        data.Write("gfx/bomba.imm", "shipped sprite");
        data.Write("options.dat", "shipped options");
        // The first directory is the writable one and the list holds the read-only ones beneath
        // it. This must come after the machine exists, since its directory is the upper layer.
        pc::SetGameDirectory(machine.dir.path(), {data.path()});
    }
};

TEST_F(Layered, LookupsTryTheWritableDirectoryFirstAndSearchesListBothOnce) {
    EXPECT_EQ(ReadAll("maps\\SHARED.MAP"), "users shared");
    EXPECT_EQ(ReadAll("maps\\c.map"), "shipped c");
    EXPECT_EQ(ReadAll("options.dat"), "shipped options");
    EXPECT_EQ(pc::ResolveDosName("gfx\\BOMBA.IMM"), data.path() + "/gfx/bomba.imm");
    const auto users = DirectoryOrder(machine.dir.path() + "/maps");
    std::vector<std::string> expected;
    for (const std::string& name : users) {
        if (name == "b.map") expected.push_back("B.MAP");
        if (name == "Shared.map") expected.push_back("SHARED.MAP");
    }
    // The lower layer's names follow those of the upper one. Its shared.map is not listed again,
    // because SHARED.MAP was already reported, so only C.MAP is left to add.
    expected.push_back("C.MAP");
    EXPECT_EQ(Names(Search("maps\\*.map", 0)), expected);
}

TEST_F(Layered, CreatesGoToTheWritableDirectoryAndTheReadOnlyOneIsNeverWritten) {
    // options.dat exists only in the read-only layer so far. The create makes a new file above it,
    // which hides the shipped one from then on.
    EXPECT_EQ(CreateWith("options.dat", "mine"), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("options.dat"), "mine");
    EXPECT_EQ(ReadAll("options.dat"), "mine");
    // A directory only the read-only layer has is made in the writable one.
    EXPECT_EQ(CreateWith("GFX\\new.imm", "new sprite"), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("gfx/new.imm"), "new sprite");
    EXPECT_EQ(ReadAll("gfx\\bomba.imm"), "shipped sprite");
    uint16_t handle = 0;
    // Opening a shipped file for writing is refused and does not copy it upward. Changing it takes
    // a create, which writes a whole new file.
    EXPECT_EQ(pc::DosOpen("maps\\c.map", pc::OpenMode::ReadWrite, handle), pc::kDosAccessDenied);
    EXPECT_EQ(data.Read("options.dat"), "shipped options");
    EXPECT_FALSE(data.Exists("gfx/new.imm"));
    // Once the writable copy is gone, the read-only one shows through again.
    fs::remove(machine.dir.path() + "/options.dat");
    EXPECT_EQ(ReadAll("options.dat"), "shipped options");
}

TEST(DosErrors, OnlyARegularFileOpensAndNothingIsReadToFindOut) {
    support::Machine machine;
    const std::string dir = machine.dir.path();
    // Opening a FIFO for reading normally blocks until a writer appears, so a lookup that opened
    // it carelessly would hang this test.
    ASSERT_EQ(mkfifo((dir + "/fifo.dat").c_str(), 0644), 0);
    // The links are followed, so what counts is the device behind them. /dev/zero never reaches an
    // end, and reading it to examine it would not finish.
    fs::create_symlink("/dev/zero", dir + "/zero.dat");
    fs::create_symlink("/dev/null", dir + "/null.dat");
    fs::create_directory(dir + "/dir.dat");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir + "/sock.dat";
    // sun_path is a short fixed array. The strict comparison leaves room for the closing zero byte
    // that strcpy adds.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what creates the socket's entry in the directory; the socket call alone makes no
    // file.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    machine.dir.Write("plain.dat", "plain");
    fs::create_symlink(dir + "/plain.dat", dir + "/link.dat");
    for (const char* name : {"fifo.dat", "zero.dat", "null.dat", "dir.dat", "sock.dat"}) {
        for (const pc::OpenMode mode : {pc::OpenMode::Read, pc::OpenMode::ReadWrite}) {
            uint16_t handle = 0;
            EXPECT_EQ(pc::DosOpen(name, mode, handle), pc::kDosAccessDenied) << name;
        }
        uint16_t handle = 0;
        EXPECT_EQ(pc::DosCreate(name, handle), pc::kDosAccessDenied) << name << " is not replaced";
    }
    close(sock);
    EXPECT_EQ(ReadAll("link.dat"), "plain") << "a link to a regular file is one";
}

// Each create writes to a temporary of its own, and each close replaces the whole file. The 6
// bytes of "second" therefore leave no tail of the 13 bytes closed before them.
TEST(DosCreate, TwoUnfinishedCreatesOfOneFileWriteApartAndTheLastCloseWins) {
    support::Machine machine;
    uint16_t first = 0, second = 0, done = 0;
    ASSERT_EQ(pc::DosCreate("options.dat", first), pc::kDosOk);
    ASSERT_EQ(pc::DosCreate("options.dat", second), pc::kDosOk);
    EXPECT_EQ(pc::DosWrite(first, "first, longer", 13, done), pc::kDosOk);
    EXPECT_EQ(pc::DosWrite(second, "second", 6, done), pc::kDosOk);
    EXPECT_EQ(pc::DosClose(first), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("options.dat"), "first, longer");
    EXPECT_EQ(pc::DosClose(second), pc::kDosOk);
    EXPECT_EQ(machine.dir.Read("options.dat"), "second");
    // Counting the entries catches a leftover temporary whatever its name: only options.dat may
    // remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(machine.dir.path()), fs::directory_iterator()), 1);
}

// Both forms of temporary name count, with and without a middle part before the .~tmp ending. The
// second argument is the cutoff, and a temporary newer than it stays. The two-hour margins keep
// the whole-second rounding of std::time from mattering.
TEST(DosCreate, StaleTemporariesOlderThanTheGivenTimeAreRemoved) {
    support::Machine machine;
    machine.dir.Write("options.dat.q1W2e3.~tmp", "old");
    machine.dir.Write("highscr.dat.~tmp", "old");
    machine.dir.Write("options.dat", "kept");
    machine.dir.Write("fresh.dat.a1b2c3.~tmp", "newer than the lock");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(machine.dir.path() + "/options.dat.q1W2e3.~tmp", now - std::chrono::hours(2));
    fs::last_write_time(machine.dir.path() + "/highscr.dat.~tmp", now - std::chrono::hours(2));
    fs::last_write_time(machine.dir.path() + "/fresh.dat.a1b2c3.~tmp", now + std::chrono::hours(2));
    EXPECT_EQ(pc::RemoveStaleTemporaries(machine.dir.path(), std::time(nullptr)), 2);
    EXPECT_FALSE(machine.dir.Exists("options.dat.q1W2e3.~tmp"));
    EXPECT_FALSE(machine.dir.Exists("highscr.dat.~tmp"));
    EXPECT_TRUE(machine.dir.Exists("fresh.dat.a1b2c3.~tmp"));
    EXPECT_EQ(machine.dir.Read("options.dat"), "kept");
}

}  // namespace

namespace {

// Returns the permission bits without the file type, or 0 when stat fails. stat follows links, so
// a link gives the mode of its target.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The host's own files (the config) are saved as the program's are: through a link, into a
// new file beside the target that keeps its permissions, and a read-only file or one that
// is no regular file is left as it was. Nothing is left beside the target.
TEST(HostSaves, AreTheProgramsSaves) {
    // No machine is needed: SaveHostFile takes host paths, not DOS names. It returns an empty
    // string on success and otherwise the reason as text.
    support::TempDir dir;
    const std::string d = dir.path();
    // A new file takes the defaults; an existing one keeps its mode.
    EXPECT_EQ(pc::SaveHostFile(d + "/new.cfg", "a = 1\n"), "");
    EXPECT_EQ(dir.Read("new.cfg"), "a = 1\n");
    // The umask can only be read by setting it, so it is put back at once. With a mask of 022, a
    // new file is expected to have 0666 & ~022, which is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(ModeOf(d + "/new.cfg"), 0666 & ~mask);
    dir.Write("kept.cfg", "old\n");
    // 0640 is not what a new file gets under the common mask of 022, so finding it after the save
    // shows that the mode was carried over to the replacement.
    ASSERT_EQ(chmod((d + "/kept.cfg").c_str(), 0640), 0);
    EXPECT_EQ(pc::SaveHostFile(d + "/kept.cfg", "new\n"), "");
    EXPECT_EQ(dir.Read("kept.cfg"), "new\n");
    EXPECT_EQ(ModeOf(d + "/kept.cfg"), mode_t(0640));
    // A link stays a link: the file it leads to, in its own folder, takes the content.
    fs::create_directory(d + "/real");
    dir.Write("real/target.cfg", "old\n");
    ASSERT_EQ(chmod((d + "/real/target.cfg").c_str(), 0600), 0);
    fs::create_symlink(d + "/real/target.cfg", d + "/link.cfg");
    EXPECT_EQ(pc::SaveHostFile(d + "/link.cfg", "through\n"), "");
    EXPECT_TRUE(fs::is_symlink(d + "/link.cfg"));
    EXPECT_EQ(dir.Read("real/target.cfg"), "through\n");
    EXPECT_EQ(ModeOf(d + "/real/target.cfg"), mode_t(0600));
    // Refused: a read-only file and a directory, both as they were.
    dir.Write("locked.cfg", "mine\n");
    ASSERT_EQ(chmod((d + "/locked.cfg").c_str(), 0444), 0);
    EXPECT_EQ(pc::SaveHostFile(d + "/locked.cfg", "theirs\n"), "read-only");
    EXPECT_EQ(dir.Read("locked.cfg"), "mine\n");
    EXPECT_EQ(ModeOf(d + "/locked.cfg"), mode_t(0444));
    fs::create_directory(d + "/folder.cfg");
    EXPECT_EQ(pc::SaveHostFile(d + "/folder.cfg", "x\n"), "not a regular file");
    // A folder that does not exist: the system's reason, nothing made.
    EXPECT_EQ(pc::SaveHostFile(d + "/none/x.cfg", "x\n"), std::strerror(ENOENT));
    // Gathers everything below the directory, including real, where the save through the link
    // would have left a temporary. The set makes the listing order irrelevant, and the missing
    // "none" shows that the failed save made no folder.
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(d))
        left.insert(entry.path().lexically_relative(d).string());
    EXPECT_EQ(left, (std::set<std::string>{"new.cfg", "kept.cfg", "real", "real/target.cfg", "link.cfg",
                                            "locked.cfg", "folder.cfg"}));
}

}  // namespace
