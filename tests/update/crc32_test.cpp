/*
 * Checks the CRC-32 code from the bare register update, through the sum gathered while a file is
 * written, to the eight-digit texts and the log lines that go with them. The register update does
 * no inversion itself, while the buffer and file forms give the finished checksum. The tests on
 * the fixture work below root_ and read their effects back from the update log and the state file.
 */
#include "platform/paths.h"
#include "update/crc32.h"
#include "update/crc32_text.h"
#include "update/update_state.h"
#include "update/written_crc32.h"
#include "update_test_support.h"

#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace quorvane::test {
namespace {

// The low bit of a byte is taken first here; a table built from the high bit down would hold
// 0x04C11DB7 at entry 1.
TEST(Crc32, TableIsTheReflectedPolynomial) {
    EXPECT_EQ(kCrc32Table[0], 0u);
    EXPECT_EQ(kCrc32Table[1], 0x77073096u);
    EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);
}

// The fast form must give the one-table result for every length and alignment, and the
// standard CRC-32 (zlib) after the usual pre- and post-inversion.
TEST(Crc32, FastFormEqualsTheByteLoop) {
    std::mt19937 gen(7);
    // Longer than the largest length plus the largest offset, 69990 + 5, so no case reads past the
    // end.
    std::vector<unsigned char> data(70000);
    for (auto& b : data)
        b = static_cast<unsigned char>(gen());
    // The short lengths lie just below, on and above 16, 64, 80 and 128, where code that works in
    // blocks changes over to its tail.
    for (std::size_t len : {0u, 1u, 3u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u,
                            4097u, 65536u, 69990u}) {
        for (std::size_t offset : {0u, 1u, 5u}) {
            SCOPED_TRACE(::testing::Message() << "length " << len << " offset " << offset);
            // A start value other than all ones shows that the register passed in is really
            // carried on, as summing in pieces needs.
            std::uint32_t seed = 0xA5A5A5A5u ^ static_cast<std::uint32_t>(len);
            EXPECT_EQ(Crc32Update(seed, data.data() + offset, len),
                      Crc32UpdateBytewise(seed, data.data() + offset, len));
            // zlib inverts before and after by itself, so its start value is 0 where the bare
            // update needs 0xFFFFFFFF and a final ~.
            EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, data.data() + offset, len),
                      crc32(0, data.data() + offset, static_cast<uInt>(len)));
        }
    }
    EXPECT_EQ(Crc32Update(0x1234u, data.data(), 0), 0x1234u);
}

// A file summed as it is written gives its checksum only when every byte of it was summed in order.
TEST(WrittenFileCrc32, GivesTheFilesChecksumOnlyWhenSummedWholeInOrder) {
    const std::string file = "0123456789abcdefghij";
    std::uint32_t whole = 0;
    ASSERT_TRUE(Crc32OfBuffer(file.data(), file.size(), whole));
    // `at` serves both as the offset in the written file and as the index into `file`, so the
    // bytes given are the right ones even when their order is not.
    struct Piece {
        std::uint64_t at;
        std::size_t length;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::uint64_t size;
        bool known;
    };
    // A piece at offset 0 starts the sum afresh, so {0, 9}, {0, 12}, {12, 8} still covers 20
    // bytes. Otherwise a piece must begin where the last one ended: after {0, 7}, both 9 and 3
    // lose the sum. The final size must also equal the bytes summed.
    const Case cases[] = {
        {"in one piece", {{0, 20}}, 20, true},
        {"in pieces, a dropped connection going on at the end", {{0, 7}, {7, 5}, {12, 8}}, 20, true},
        {"begun anew after a changed file", {{0, 9}, {0, 12}, {12, 8}}, 20, true},
        {"continued from an earlier run's bytes", {{5, 15}}, 20, false},
        {"a gap", {{0, 7}, {9, 11}}, 20, false},
        {"a piece again", {{0, 7}, {3, 17}}, 20, false},
        {"a file longer than what was summed", {{0, 12}}, 20, false},
        {"a file shorter than what was summed", {{0, 20}}, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenFileCrc32 sum;
        for (const Piece& piece : c.pieces)
            sum.Add(piece.at, file.data() + piece.at, piece.length);
        const std::optional<std::uint32_t> value = sum.Of(c.size);
        ASSERT_EQ(value.has_value(), c.known);
        if (c.known) {
            EXPECT_EQ(*value, whole);
        }
    }
}

class ChecksumTexts : public UpdateFixture {};

TEST_F(ChecksumTexts, AbcAsBufferAndFile) {
    std::string file = root_ + "abc";
    WriteFile(file, "abc");
    EXPECT_EQ(Crc32TextOfBuffer("abc", 3), "352441c2");
    EXPECT_EQ(Crc32TextOfFile(file), "352441c2");
    std::string log = LogText();
    EXPECT_NE(log.find("calBufferMd5:352441c2\r\n"), std::string::npos);
    EXPECT_NE(log.find("calFileMd5:352441c2:" + file + "\r\n"), std::string::npos);
}

TEST_F(ChecksumTexts, EmptyInputsAndFailures) {
    std::string empty = root_ + "empty";
    WriteFile(empty, "");
    // An empty file has a checksum, zero, but an empty buffer counts as a failure and gives an
    // empty text.
    EXPECT_EQ(Crc32TextOfFile(empty), "00000000");
    EXPECT_EQ(Crc32TextOfBuffer("", 0), "");
    EXPECT_EQ(Crc32TextOfBuffer(nullptr, 5), "");
    EXPECT_EQ(Crc32TextOfFile(root_ + "missing"), "");
    EXPECT_EQ(Crc32TextOfFile(root_), ""); // a directory is no file
    // The odd start value shows that a failed call leaves the caller's variable alone.
    std::uint32_t value = 42;
    EXPECT_FALSE(Crc32OfBuffer("x", 0, value));
    EXPECT_EQ(value, 42u);
}

TEST_F(ChecksumTexts, LeadingZerosAreKept) {
    // Find a short input whose CRC is below 0x10000000.
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t value = 0;
        ASSERT_TRUE(Crc32OfBuffer(&i, sizeof i, value));
        // Below this bound the top hex digit is 0, which number formatting without padding would
        // drop. About one value in sixteen qualifies, so the search is short.
        if (value < 0x10000000u) {
            std::string text = Crc32TextOfBuffer(&i, sizeof i);
            ASSERT_EQ(text.size(), 8u);
            EXPECT_EQ(text[0], '0');
            EXPECT_EQ(std::stoul(text, nullptr, 16), value);
            break;
        }
    }
    EXPECT_EQ(ChecksumText(0x0000ABCDu), "0000abcd");
}

TEST_F(ChecksumTexts, FileHeldOpenForWritingByAnotherProcess) {
    std::string file = root_ + "busy.bin";
    WriteFile(file, "abc");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes an exclusive flock and sleeps until it is killed. The lock is advisory, so a
    // reader that asks for no lock can still sum the file.
    if (child == 0) {
        int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ::flock(fd, LOCK_EX);
        char c = 'r';
        (void)!::write(ready[1], &c, 1);
        ::sleep(10);
        ::_exit(0);
    }
    char c;
    // Waits for the child's byte, which is sent after the open and the flock call, so the sum is
    // taken while the file is held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(Crc32TextOfFile(file), "352441c2");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(ChecksumTexts, SelfChecksumIsCachedUntilForced) {
    // This is not the program's real checksum, so getting it back shows that the stored value was
    // used.
    IniWriteString(ParamPath(), "setup", "lastmd5", "0badf00d");
    SelfCrc32 self(LoadUpdateState().lastChecksum);
    std::string before = LogText();
    EXPECT_EQ(self.Text(false), "0badf00d");
    EXPECT_EQ(LogText(), before); // neither computed nor logged

    std::uint32_t value = 0;
    ASSERT_TRUE(Crc32OfFile(RunningProgramPath(), value));
    EXPECT_EQ(self.Text(true), ChecksumText(value));
    EXPECT_NE(LogText().find("calSelfMd5:" + ChecksumText(value) + ":" + RunningProgramPath()),
              std::string::npos);
    // The forced result has replaced the stored 0badf00d for later unforced calls.
    EXPECT_EQ(self.Text(false), ChecksumText(value));
}

TEST_F(ChecksumTexts, SelfChecksumReadAheadIsReportedWhenForced) {
    std::uint32_t value = 0;
    ASSERT_TRUE(Crc32OfFile(RunningProgramPath(), value));
    const std::string sum = ChecksumText(value);
    std::string before = LogText();
    SelfCrc32 self;
    self.Prefetch();
    EXPECT_EQ(LogText(), before); // reading ahead writes nothing
    EXPECT_EQ(self.Text(true), sum);
    // The offset counts from the old end of the log, so a line written ahead of this one would
    // shift it and fail the check.
    EXPECT_EQ(LogText().substr(before.size()).find("calFileMd5:" + sum + ":" + RunningProgramPath()), 20u);
    EXPECT_NE(LogText().find("calSelfMd5:" + sum + ":" + RunningProgramPath()), std::string::npos);
}

} // namespace
} // namespace quorvane::test
