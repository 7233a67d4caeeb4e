// The small update's pure parts: the patch list's reading, the choice between patch and whole
// program, and the bounds the patch is applied within.
#include "publish/launcher_patches.h"
#include "signing/sha256_hex.h"
#include "support/random_bytes.h"
#include "update/crc32.h"
#include "update/patch_list.h"
#include "update/program_patch.h"

#include <gtest/gtest.h>
#include <zstd.h>

namespace quorvane::test {
namespace {

const std::string kOld(64, 'a');
const std::string kNew(64, 'b');
const std::string kPatchSha(64, 'c');

PatchList GoodList() {
    PatchList list;
    list.version = "2.1.0";
    list.sha256 = kNew;
    list.size = 1000000;
    list.patches.push_back({kOld, "patches/aaaaaaaaaaaaaaaa.zst", 20000, kPatchSha});
    return list;
}

TEST(PatchList, ComposedListReadsBack) {
    PatchList list = GoodList();
    list.patches.push_back({std::string(64, 'd'), "patches/dddd.zst", 30000, kPatchSha});
    std::string error;
    const auto read = ParsePatchList(ComposePatchList(list), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->version, "2.1.0");
    EXPECT_EQ(read->sha256, kNew);
    EXPECT_EQ(read->size, 1000000u);
    ASSERT_EQ(read->patches.size(), 2u);
    EXPECT_EQ(read->patches[1].fromSha256, std::string(64, 'd'));
    EXPECT_EQ(read->patches[1].file, "patches/dddd.zst");
    EXPECT_EQ(read->patches[1].size, 30000u);
}

TEST(PatchList, DamagedListsAreRefusedAndLaterFormatsReadOnlyTheirNumber) {
    const std::string good = ComposePatchList(GoodList());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string name;
        std::string text;
        std::string error; // "" = read
    };
    const std::vector<Case> cases = {
        {"line ends of another system", replaced("\n", "\r\n"), ""},
        {"file outside the patch folder", replaced("patches/aaaaaaaaaaaaaaaa.zst", "../quorvane"),
         "file is not"},
        {"file in a folder below", replaced("patches/aaaaaaaaaaaaaaaa.zst", "patches/x/y.zst"),
         "file is not"},
        {"file that an address reads as more", replaced("aaaaaaaaaaaaaaaa.zst", "a.zst?x=1"), "file is not"},
        {"file with an escape", replaced("aaaaaaaaaaaaaaaa.zst", "%2e%2e"), "file is not"},
        {"old program not a digest", replaced("[from " + kOld, "[from abc"), "not a SHA-256"},
        {"two patches from one program",
         good + "[from " + kOld + "]\nfile=patches/b\nsize=1\nsha256=" + kPatchSha + "\n", "a second patch"},
        {"release without its size", replaced("size=1000000\n", ""), "needs its version"},
        {"patch without its digest", replaced("sha256=" + kPatchSha, "sha256=x"), "needs its file"},
        {"size that is no number", replaced("size=20000", "size=2e4"), "size is no count"},
        {"no format", replaced("format=1\n", ""), "no format"},
        {"release section not first", "\n" + good, "[release] must come first"},
        {"stray line", good + "junk\n", "not a key=value"},
        {"later format with lines this reader cannot know", "[release]\nformat=2\n{whatever}\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto read = ParsePatchList(c.text, &error);
        if (c.error.empty()) {
            EXPECT_TRUE(read) << error;
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    EXPECT_EQ(ParsePatchList("[release]\nformat=2\n{whatever}\n", nullptr)->format, 2);
}

TEST(PatchList, ChoiceBetweenPatchAndWholeProgram) {
    struct Case {
        std::string name;
        std::function<void(PatchList&)> change;
        std::string version;
        std::string running;
        std::string reason; // "" = the patch is taken
    };
    const std::vector<Case> cases = {
        {"matching old program", [](PatchList&) {}, "2.1.0", kOld, ""},
        {"another old program", [](PatchList&) {}, "2.1.0", std::string(64, 'e'),
         "no patch from this program"},
        {"running program unreadable", [](PatchList&) {}, "2.1.0", "", "could not be read"},
        {"running program is the new one", [](PatchList&) {}, "2.1.0", kNew, "is the new one already"},
        {"list for another release", [](PatchList&) {}, "2.2.0", kOld, "leads to 2.1.0, not 2.2.0"},
        {"later format", [](PatchList& l) { l.format = 2; }, "2.1.0", kOld, "format 2, later than 1"},
        {"patch no smaller than the program", [](PatchList& l) { l.patches[0].size = l.size; }, "2.1.0", kOld,
         "not smaller"},
        {"program over the download limit", [](PatchList& l) { l.size = 1u << 30; }, "2.1.0", kOld,
         "over the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchList list = GoodList();
        c.change(list);
        const PatchChoice choice = ChoosePatch(list, c.version, c.running, 256u << 20);
        if (c.reason.empty()) {
            ASSERT_TRUE(choice.patch);
            EXPECT_EQ(choice.patch->fromSha256, kOld);
        } else {
            EXPECT_FALSE(choice.patch);
            EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
        }
    }
}

// A patch frame that does not announce the size it makes: only the listed size bounds it.
std::string FrameWithoutSize(const std::string& old, const std::string& fresh) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    ZSTD_CCtx_refPrefix(context, old.data(), old.size());
    std::string frame(ZSTD_compressBound(fresh.size()), '\0');
    frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), fresh.data(), fresh.size()));
    ZSTD_freeCCtx(context);
    return frame;
}

TEST(ProgramPatch, AppliesWithinTheListedSizeOnly) {
    const std::string old = RandomBytes(300000, 1);
    std::string fresh = old;
    fresh.insert(1000, "an ordinary change");
    fresh[200000] ^= 1;
    const std::string patch = *publish::MakeProgramPatch(old, fresh, nullptr);
    ASSERT_LT(patch.size(), 2000u);

    struct Case {
        std::string name;
        std::string base;
        std::string patch;
        std::uint64_t newSize;
        std::uint64_t maxWindow;
        std::string error; // "" = applies
    };
    std::string damaged = patch;
    damaged[damaged.size() / 2] ^= 0x40;
    const std::string longer = fresh + std::string(70000, 'z');
    const std::vector<Case> cases = {
        {"as made", old, patch, fresh.size(), 1u << 30, ""},
        {"claims another size than listed", old, patch, fresh.size() - 1, 1u << 30, "not"},
        {"frame without a size that makes more than listed", old, FrameWithoutSize(old, longer), fresh.size(),
         1u << 30, "makes more than"},
        {"damaged", old, damaged, fresh.size(), 1u << 30, "the patch"},
        {"cut short", old, patch.substr(0, patch.size() - 10), fresh.size(), 1u << 30, "ends before"},
        {"another old program", RandomBytes(300000, 2), patch, fresh.size(), 1u << 30,
         "the patch does not apply"},
        {"larger than a patch may reach", old, patch, fresh.size(), 1000, "larger than"},
        {"no zstd frame", old, "not a frame at all", fresh.size(), 1u << 30, "no zstd frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadBuffer out;
        std::string error;
        const bool applied = ApplyProgramPatch(c.base, c.patch, c.newSize, c.maxWindow, out, &error);
        if (c.error.empty()) {
            ASSERT_TRUE(applied) << error;
            EXPECT_EQ(std::string(out.Data(), out.Size()), fresh);
            std::uint32_t crc = 0;
            Crc32OfBuffer(fresh.data(), fresh.size(), crc);
            EXPECT_EQ(out.Crc32(), crc); // summed as it was made
        } else {
            EXPECT_FALSE(applied);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(out.Size(), 0u);
        }
    }
}

} // namespace
} // namespace quorvane::test
