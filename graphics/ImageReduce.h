// Reduction of a picture that arrives row by row, for the decoders that deliver a picture larger than its texture
// already reduced: the texture loader's steps before the upload (enlarging by nearest neighbour, padding with zeros,
// the box average down to the largest texture) applied to rows as they are decoded, so that memory holds the reduced
// block and a few rows of sums instead of the whole picture.
#pragma once

#include "foundation/Vector.h"

#include <cstdint>

namespace QV {

// What the texture loader asks of a reduced decode.
struct ImageReduction {
    uint32_t factor = 1;      // enlargement by nearest neighbour, as ImageScaler_Simple does it (1: none)
    uint32_t paddedWidth = 0; // the enlarged picture padded with zeros to this size (the enlarged size: no padding)
    uint32_t paddedHeight = 0;
    uint32_t width = 0; // the reduced block, box-averaged from the padded size as ImageScaler_BoxAvg does it
    uint32_t height = 0;
    bool premultiply = false; // each pixel premultiplied by its alpha before anything else
};

// The sides a reduction of a pictureWidth x pictureHeight picture asks for are consistent: a factor of at least 1,
// the enlarged picture within 32 bits and within the padded size, and a reduced block within the padded size and
// within MaxDecodedImageBytes.
bool IsValidReduction(const ImageReduction &reduction, uint32_t pictureWidth, uint32_t pictureHeight);

// The number of reduced-block pixels along one axis that the picture's side covers (the rest is padding), which a
// decoder that can itself reduce keeps its output at or above.
uint32_t CoveredSide(uint32_t pictureSide, uint32_t factor, uint32_t paddedSide, uint32_t reducedSide);

// For a box of n pixels (n from 2 to 257: the boxes whose sums the reducer keeps in 16 bits), the sum (below 2^16)
// divided by n, rounded down, as the reducer divides its 16-bit sums: a 16-bit multiplication and one correction.
uint32_t ShortSumQuotient(uint32_t sum, uint32_t n);

// Takes the rows of a picture, top to bottom, and builds the reduced block. The rows may be the picture itself or
// the picture at 1/scale (a JPEG decoded at a smaller scale, a smaller mipmap level): picture pixel p then reads
// row pixel p / scale, or the last row pixel where that is past it (a level's side is the picture's rounded down).
// The result is exactly the loader's for scale 1; for a larger scale each picture pixel is replaced by the row pixel
// that covers it.
class ImageRowReducer {
public:
    ImageRowReducer() = default;
    ImageRowReducer(const ImageRowReducer &) = delete;
    ImageRowReducer &operator=(const ImageRowReducer &) = delete;
    ~ImageRowReducer();

    // Prepares for rows of rowWidth x rowCount RGBA pixels. False, with nothing kept, when the reduction is not
    // valid, the rows are fewer than the picture's sides divided by scale (rounded down), or memory runs out.
    bool Begin(const ImageReduction &reduction, uint32_t pictureWidth, uint32_t pictureHeight, uint32_t scale,
               uint32_t rowWidth, uint32_t rowCount);
    // The next row of rowWidth RGBA pixels; premultiplied in place when the reduction asks for it.
    void AddRow(unsigned char *rgba);
    // When every row has come: hands over the reduced block (malloc'd, width x height RGBA) and returns true.
    bool TakeBlock(std_vector<unsigned char> &pixels);

private:
    // Along one axis, for each reduced index: the row (or column) pixels its box reads, each with the number of
    // padded-picture pixels it stands for, the box's length, and the pixel counted once more (none in padding).
    struct Axis {
        std_vector<uint32_t> firstRun; // reduced index -> its first run; one more entry ends the last
        std_vector<uint32_t> runSource;
        std_vector<uint32_t> runWeight;
        std_vector<uint32_t> boxLength;
        std_vector<uint32_t> start; // row pixel, or kNone
        // Where a box's runs are consecutive pixels of one weight (always, unless the picture is enlarged by a
        // factor that is not a power of two or the box begins between two copies of a pixel): that weight, else 0.
        std_vector<uint32_t> evenWeight;
        std_vector<uint32_t> firstPixel; // the row pixel of each box's first run (covered indices)
        uint32_t covered = 0; // the reduced indices whose boxes hold picture pixels: the first ones, in order
        uint32_t longestBox = 0;
        uint32_t sameLength = 0; // the first indices whose boxes are as long as the first
        // The first indices whose boxes all read the same number of pixels, with the same even weight (the
        // usual reductions, all but the last few boxes), and that number and weight; 0 indices when none do.
        uint32_t alikeCount = 0;
        uint32_t alikeRuns = 0;
        uint32_t alikeWeight = 0;
        bool Build(uint32_t pictureSide, uint32_t factor, uint32_t paddedSide, uint32_t reducedSide, uint32_t scale,
                   uint32_t rowSide);
        uint32_t Runs(uint32_t index) const { return firstRun[index + 1] - firstRun[index]; }
        // Whether every box reads one row pixel, the one of its own index, as often as the box is long: the rows'
        // pixels are then the reduced ones.
        bool KeepsEachPixel(uint32_t rowSide) const;
    };

    void SumAcross(const unsigned char *rgba);
    template <typename Sum> void AddToRow(uint32_t d, uint32_t row, uint64_t weight, const unsigned char *rgba);
    struct ShortTarget;
    static constexpr uint32_t kShortTargets = 8; // reduced rows a row goes into at once, in 16-bit sums
    void AddRowShort(const unsigned char *rgba, const ShortTarget *targets, uint32_t targetCount);
    template <uint32_t Count>
    uint32_t AddAlikeBoxesShort(const unsigned char *rgba, const ShortTarget *targets, uint32_t targetCount);
    void FinishRow(uint32_t row);
    void FinishShort(uint32_t row, unsigned char *out);
    void FinishNarrow(uint32_t row, unsigned char *out);
    void FinishWide(uint32_t row, unsigned char *out);
    void Release();

    Axis m_x;
    Axis m_y;
    ImageReduction m_reduction;
    uint32_t m_rowWidth = 0;
    uint32_t m_rowCount = 0;
    uint32_t m_nextRow = 0;  // the next row to come
    uint32_t m_nextOpen = 0; // the next reduced row whose box has not begun
    uint32_t m_nextDone = 0; // the next reduced row not yet written
    uint32_t m_slots = 0;    // reduced rows whose boxes can be open at once
    // Each box holds copies of one row pixel (a picture enlarged by a power of two and reduced back to its own size,
    // or one libjpeg has already reduced by the box's side): rows go straight into the block.
    bool m_keepsEachPixel = false;
    // How wide the sums are: 16 bits where no box's sum can reach 2^16 (boxes of at most 256 pixels: every
    // reduction up to 16 to 1 along both axes) on a processor with SSE2, 32 bits where none can reach 2^23, 64 bits
    // beyond.
    enum class Sums { Short, Narrow, Wide };
    Sums m_sumsWidth = Sums::Wide;
    // Per reduced column and channel: the current row's weighted sums (16-bit values for short sums).
    uint32_t *m_horizontal = nullptr;
    void *m_sums = nullptr;           // m_slots rows of per reduced column and channel sums
    unsigned char *m_block = nullptr; // the reduced block
};

} // namespace QV
