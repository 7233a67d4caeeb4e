#include "update/program_patch.h"

#include <memory>
#include <zstd.h>

namespace quorvane {
namespace {

bool Fail(DownloadBuffer& out, std::string* error, std::string reason) {
    out.Release();
    if (error)
        *error = std::move(reason);
    return false;
}

struct DContextFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The smallest window log that covers `bytes`, within what the library takes.
int WindowLogFor(std::uint64_t bytes) {
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    int log = 10;
    while (log < bounds.upperBound && (std::uint64_t{1} << log) < bytes)
        ++log;
    return log;
}

} // namespace

bool ApplyProgramPatch(std::string_view oldProgram, std::string_view patch, std::uint64_t newSize,
                       std::uint64_t maxWindowBytes, DownloadBuffer& out, std::string* error) {
    out.Release();
    const unsigned long long claimed = ZSTD_getFrameContentSize(patch.data(), patch.size());
    if (claimed == ZSTD_CONTENTSIZE_ERROR)
        return Fail(out, error, "the patch is no zstd frame");
    if (claimed != ZSTD_CONTENTSIZE_UNKNOWN && claimed != newSize)
        return Fail(out, error,
                    "the patch makes " + std::to_string(claimed) + " bytes, not " + std::to_string(newSize));
    if (newSize == 0 || newSize > maxWindowBytes || oldProgram.size() > maxWindowBytes)
        return Fail(out, error, "the programs are larger than a patch may reach");
    std::unique_ptr<ZSTD_DCtx, DContextFree> context(ZSTD_createDCtx());
    if (!context)
        return Fail(out, error, "out of memory for the decoder");
    // The window reaches back over the old program (the prefix) and the new one being made.
    const int windowLog = WindowLogFor(oldProgram.size() + newSize);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, windowLog)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), oldProgram.data(), oldProgram.size())))
        return Fail(out, error, "the decoder refuses the old program as its reference");
    if (!out.Reserve(static_cast<std::size_t>(newSize)))
        return Fail(out, error, "out of memory for the new program");
    // Decoded a piece at a time and appended (summed as it goes): never more than the listed size.
    std::unique_ptr<char[]> piece(new char[ZSTD_DStreamOutSize()]);
    ZSTD_inBuffer in{patch.data(), patch.size(), 0};
    std::size_t left = 1;
    while (left != 0) {
        ZSTD_outBuffer into{piece.get(), ZSTD_DStreamOutSize(), 0};
        left = ZSTD_decompressStream(context.get(), &into, &in);
        if (ZSTD_isError(left))
            return Fail(out, error, std::string("the patch does not apply: ") + ZSTD_getErrorName(left));
        if (into.pos > newSize - out.Size())
            return Fail(out, error, "the patch makes more than " + std::to_string(newSize) + " bytes");
        if (!out.Append(piece.get(), into.pos))
            return Fail(out, error, "out of memory for the new program");
        if (left != 0 && in.pos == in.size && into.pos < into.size)
            return Fail(out, error, "the patch ends before its frame does");
    }
    if (out.Size() != newSize)
        return Fail(out, error,
                    "the patch makes " + std::to_string(out.Size()) + " bytes, not " +
                        std::to_string(newSize));
    if (in.pos != in.size)
        return Fail(out, error, "the patch has bytes after its frame");
    return true;
}

} // namespace quorvane
