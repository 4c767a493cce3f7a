/*
 * Tests the POSIX file opener and the file handles it returns, using a temporary folder. The cases
 * cover creating a file only when none exists, positional writes and reads, sizes, truncation,
 * closing, writable views and how device errors are mapped. Each test gets a plat::CFile from
 * plat::CPosixFileOpener and drives it directly, and most check the result by reading the file
 * back from disk with testkit::ReadFile.
 */
#include "platform/posix_file_opener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/temp_dir.h"
#include "platform/file_system.h"
#include "platform/posix_file.h"

namespace {

TEST(PosixFile, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
    testkit::CTempDir dir;
    std::string path = dir.File("data_000000.mta");
    plat::CPosixFileOpener opener;
    std::unique_ptr<plat::CFile> file;
    ASSERT_EQ(0, opener.CreateNew(path.c_str(), "HEAD", 4, &file));
    EXPECT_EQ("HEAD", testkit::ReadFile(path)) << "first bytes are there as soon as it exists";
    EXPECT_FALSE(plat::FsExists((path + ".new").c_str())) << "no temporary name left behind";

    std::unique_ptr<plat::CFile> second;
    // A second CreateNew on an existing path fails with kFsErrAlreadyExists and leaves the out
    // handle empty.
    EXPECT_EQ(plat::kFsErrAlreadyExists, opener.CreateNew(path.c_str(), "XXXXXX", 6, &second));
    EXPECT_EQ(nullptr, second);
    EXPECT_FALSE(plat::FsExists((path + ".new").c_str()));
    // The first handle still writes into the one file, which was not truncated.
    EXPECT_EQ(0, file->Append("+1", 2));
    EXPECT_EQ("HEAD+1", testkit::ReadFile(path));
    // A path whose parent folder does not exist is reported as kFsErrNotFound.
    EXPECT_EQ(plat::kFsErrNotFound,
              opener.CreateNew(dir.File("missing/x").c_str(), "a", 1, &second));
}

TEST(PosixFile, WritesReadsSizesAndTruncatesAtOffsets) {
    testkit::CTempDir dir;
    std::string path = dir.File("f.bin");
    plat::CPosixFileOpener opener;
    std::unique_ptr<plat::CFile> file;
    ASSERT_EQ(0, opener.CreateNew(path.c_str(), "0123456789", 10, &file));
    // Worked example: writing "ab" at offset 2 of "0123456789" gives "01ab456789". Append then
    // makes twelve bytes ending in "XY", so a read from offset 8 yields "89XY", and truncating to
    // 5 leaves "01ab4".
    EXPECT_EQ(0, file->WriteAt(2, "ab", 2));
    EXPECT_EQ(0, file->Append("XY", 2));
    int64_t size = 0;
    EXPECT_EQ(0, file->Size(&size));
    EXPECT_EQ(12, size);
    char buf[32] = {};
    size_t done = 0;
    EXPECT_EQ(0, file->ReadAt(8, buf, sizeof(buf), &done));
    EXPECT_EQ(4u, done) << "a read past the end is short, not an error";
    EXPECT_EQ("89XY", std::string(buf, done));
    EXPECT_EQ(0, file->Truncate(5));
    EXPECT_EQ(0, file->Sync());
    EXPECT_EQ("01ab4", testkit::ReadFile(path));
    EXPECT_EQ(0, file->Close());
    // Closing again still returns 0, but after the close, reads and writes return EBADF and report
    // zero bytes done.
    EXPECT_EQ(0, file->Close());
    EXPECT_EQ(EBADF, file->WriteAt(0, "z", 1));
    EXPECT_EQ(EBADF, file->ReadAt(0, buf, 1, &done));
    EXPECT_EQ(0u, done);

    std::unique_ptr<plat::CFile> reader;
    ASSERT_EQ(0, opener.Open(path.c_str(), plat::kFileRead, &reader));
    EXPECT_NE(0, reader->WriteAt(0, "z", 1)) << "opened for reading only";
    EXPECT_EQ(plat::kFsErrNotFound,
              opener.Open(dir.File("none").c_str(), plat::kFileReadWrite, &reader));
    // A null path is reported as not found.
    EXPECT_EQ(plat::kFsErrNotFound, opener.Open(nullptr, plat::kFileRead, &reader));
}

TEST(PosixFile, StoresThroughAViewChangeTheFile) {
    testkit::CTempDir dir;
    std::string path = dir.File("v.bin");
    plat::CPosixFileOpener opener;
    std::unique_ptr<plat::CFile> file;
    const std::string initial(5000, 'a');
    ASSERT_EQ(0, opener.CreateNew(path.c_str(), initial.data(), initial.size(), &file));
    uint8_t* view = nullptr;
    // A view must lie within the file and start at a page boundary. Here the range 4096 to 8192
    // runs past the file's 5000 bytes, and offset 100 is not at a boundary.
    EXPECT_EQ(EINVAL, file->MapForWriting(4096, 4096, &view)) << "beyond the end of the file";
    EXPECT_EQ(EINVAL, file->MapForWriting(100, 10, &view)) << "not at a page boundary";
    ASSERT_EQ(0, file->MapForWriting(0, 5000, &view));
    ASSERT_NE(nullptr, view);
    view[4999] = 'z';
    char last = 0;
    size_t done = 0;
    EXPECT_EQ(0, file->ReadAt(4999, &last, 1, &done));
    EXPECT_EQ('z', last) << "a store is seen by reads at once";
    // Truncating below the end of a mapped view is refused with EINVAL, while truncating to the
    // current size succeeds.
    EXPECT_EQ(EINVAL, file->Truncate(4000)) << "the view must stay backed";
    EXPECT_EQ(0, file->Truncate(5000));
    EXPECT_EQ(0, file->Close());
    EXPECT_EQ(initial.substr(0, 4999) + "z", testkit::ReadFile(path));
}

TEST(PosixFile, AFullDeviceIsReportedAsDiskFull) {
    plat::CPosixFileOpener opener;
    std::unique_ptr<plat::CFile> full;
    // On Linux, /dev/full opens normally but fails every write with ENOSPC, which the file reports
    // as kFsErrDiskFull. EDQUOT maps to the same code, and EIO passes through unchanged.
    ASSERT_EQ(0, opener.Open("/dev/full", plat::kFileReadWrite, &full));
    EXPECT_EQ(plat::kFsErrDiskFull, full->WriteAt(0, "frame", 5));
    EXPECT_EQ(plat::kFsErrDiskFull, plat::CPosixFile::MapError(EDQUOT));
    EXPECT_EQ(EIO, plat::CPosixFile::MapError(EIO));
}

}  // namespace
