// SPDX-License-Identifier: LGPL-2.1-or-later
// Board model: recording memory and index as the host rebuilds them, image downloads, GPIO.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <set>

#include "boardsim/model/checksum.h"
#include "model_harness.h"

namespace zep3d::boardsim::test {
namespace {

using namespace wire;

// Records frames on the board model, reads memory and index back through the pipes, repairs the
// frames as a host would and decodes them with libjpeg; it also tests image uploads, PLL settings
// and GPIO values. The recording must be stopped before its header is read, and the header gives
// the index size that ReadIndex needs. Rebuild then patches the downloaded memory in place from
// that index and returns the slot offsets. DecodeJpeg turns each libjpeg error or warning into a
// result whose ok is false.
struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
};

struct JumpError {
    // Must stay the first member: the handlers get a pointer to this manager and cast it back to
    // the whole JumpError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes a JPEG file completely with libjpeg; warnings (corrupt data) count as failure.
Decoded DecodeJpeg(const uint8_t* data, size_t size) {
    jpeg_decompress_struct info;
    JumpError error;
    info.err = jpeg_std_error(&error.manager);
    // The default handler ends the process, so it is replaced with a jump back into DecodeJpeg.
    // This has to follow jpeg_std_error, which fills in the defaults.
    error.manager.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<JumpError*>(i->err)->jump, 1);
    };
    error.manager.emit_message = [](j_common_ptr i, int level) {
        // libjpeg passes a negative level for corrupt data and would otherwise carry on with
        // made-up pixels; levels from 0 up are trace messages.
        if (level < 0) std::longjmp(reinterpret_cast<JumpError*>(i->err)->jump, 1);
    };
    // Must run before the first libjpeg call that can fail, since the handlers jump here. The
    // second return releases the decoder and reports failure.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    // The decoder reads straight from the caller's bytes, which must stay in place until it is
    // finished.
    jpeg_mem_src(&info, data, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The row comes from libjpeg's pool: a jump out of here must not skip a destructor.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    Decoded d{true, info.output_width, info.output_height};
    // Reads on to the end marker, so a file that lacks one still raises a warning here.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

// Reads the index over I2C slave 12 in chunks, as the host does after the bulk read.
std::vector<uint8_t> ReadIndex(ModelHarness& h, uint32_t size) {
    std::vector<uint8_t> index;
    // 440 is not a multiple of the 32-byte entry, so an entry may span two chunks; they are joined
    // before anything is parsed.
    for (uint32_t offset = 0; offset < size; offset += 440) {
        uint32_t chunk = std::min(440u, size - offset);
        uint8_t at[4];
        StoreBe32(at, offset);
        // Sets the read position anew for each chunk, as a four-byte big-endian offset.
        h.Send(kI2COneBlockWrite, {12, 4, 0}, {at[0], at[1], at[2], at[3]});
        Response r = h.Send(kI2COneBlockRead, {12, chunk, 0});
        // Skips the 64-byte header and the length word, and leaves out the fill after the data.
        index.insert(index.end(), r.bytes.begin() + 68, r.bytes.begin() + 68 + chunk);
    }
    return index;
}

// The host's rebuild: slot heads from the index, end markers, the last-frame flag.
std::vector<size_t> Rebuild(std::vector<uint8_t>& memory, const std::vector<uint8_t>& index) {
    std::vector<size_t> slots;
    // Frames alternate between two banks, even ones from 0 and odd ones from kRecordSecondBank,
    // and each bank has its own next free offset.
    size_t next[2] = {0, kRecordSecondBank};
    for (size_t e = 0; e + 32 <= index.size(); e += 32) {
        const uint8_t* entry = index.data() + e;
        // An entry whose first word is zero ends the list.
        if (LoadBe32(entry) == 0) break;
        uint32_t a = LoadBe32(entry + 12), b = LoadBe32(entry + 16), c = LoadBe32(entry + 20);
        size_t slot = next[slots.size() % 2];
        next[slots.size() % 2] += a + 64;
        uint8_t* s = memory.data() + slot;
        std::copy(entry, entry + 16, s);
        // In this case c counts 2-byte units. With a = 1000 and c = 301 the frame ends at 602, so
        // the marker goes to bytes 600 and 601. An even c ends on a 4-byte boundary and needs no
        // repair.
        if (a / 2 >= c) {
            if (c % 2) s[2 * c - 2] = 0xFF, s[2 * c - 1] = 0xD9;
        } else if (c % 4 == 1) {
            s[c - 1] = 0xD9;
        } else if (c % 4 == 2) {
            s[c - 2] = 0xFF, s[c - 1] = 0xD9;
        } else if (c % 4 == 3) {
            // Here c is the end in bytes from the slot's start, and the last, incomplete word is
            // missing from memory. For c = 103, byte 100 comes from the top of b, and 101 and 102
            // become the end marker. Remainders 1 and 2 need fewer bytes, and 0 needs none.
            s[c - 3] = uint8_t(b >> 24), s[c - 2] = 0xFF, s[c - 1] = 0xD9;
        }
        slots.push_back(slot);
    }
    // The guard is needed because back() on an empty vector is undefined.
    if (!slots.empty()) memory[slots.back()] |= 0x80;
    return slots;
}

TEST(Recording, RebuiltSlotsHoldJpegFilesThatDecodeAtTheRecordedSize) {
    BoardConfig c;
    c.recordWidth = 96;
    c.recordHeight = 64;
    ModelHarness h(c);
    EXPECT_EQ(h.Send(kRecGetFrames).status, 0x12u);  // nothing recorded yet
    h.Send(kRecStart, {4, 0, 0});
    // More frames pass than the four requested, so the index size below also shows that recording
    // stops at its limit.
    h.AdvanceFrames(6.5);
    h.Send(kRecStop);
    Response header = h.Send(kRecGetHeader, {}, {}, 88);
    ASSERT_EQ(header.bytes.size(), 88u);
    uint32_t indexSize = LoadBe32(header.bytes.data() + 64 + 20);
    EXPECT_EQ(indexSize, 5u * 32);  // four frames and the end entry
    EXPECT_EQ(h.Send(kRecGetFrames).status, 1u);
    std::vector<uint8_t> memory = h.ReadData();
    ASSERT_GT(memory.size(), size_t(kRecordSecondBank));
    std::vector<uint8_t> index = ReadIndex(h, indexSize);
    ASSERT_EQ(index, h.model->GetRecording().Index());

    // Unrebuilt, the frames whose end is not on a word boundary are incomplete.
    std::set<uint32_t> endRemainders;
    for (const RecordedFrame& f : h.model->GetRecording().Frames()) {
        endRemainders.insert(f.endPosition % 4);
        if (f.endPosition % 4 != 0) {
            EXPECT_FALSE(DecodeJpeg(memory.data() + f.slotOffset + 64, f.jpeg.size()).ok &&
                         memory[f.slotOffset + f.endPosition - 1] == 0xD9);
        }
    }
    // All four remainders must occur, or some repair cases in Rebuild would go untested.
    EXPECT_EQ(endRemainders, (std::set<uint32_t>{0, 1, 2, 3}));

    std::vector<size_t> slots = Rebuild(memory, index);
    // Fixes the number of slots and the first two offsets. Later offsets depend on the frame
    // lengths, and the byte comparison below checks them.
    ASSERT_EQ(slots, (std::vector<size_t>{0, kRecordSecondBank, slots[2], slots[3]}));
    for (size_t k = 0; k < slots.size(); ++k) {
        const RecordedFrame& f = h.model->GetRecording().Frames()[k];
        const uint8_t* file = memory.data() + slots[k] + 64;
        EXPECT_TRUE(std::equal(f.jpeg.begin(), f.jpeg.end(), file)) << "frame " << k;
        // endPosition counts from the start of the slot, so the 64-byte head is taken off to get
        // the file size.
        Decoded d = DecodeJpeg(file, f.endPosition - 64);
        EXPECT_TRUE(d.ok) << "frame " << k;
        EXPECT_EQ(d.width, 96u);
        EXPECT_EQ(d.height, 64u);
    }
    EXPECT_NE(memory[slots.back()] & 0x80, 0);
}

TEST(Updates, ImagesAreCheckedByTypeSizeAndChecksum) {
    for (auto cls :
         {wire::driver::InterfaceClass::kPrimary, wire::driver::InterfaceClass::kSinglePair}) {
        BoardConfig c;
        c.interfaceClass = cls;
        ModelHarness h(c);
        std::vector<uint8_t> image(4096 + 100);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
        EXPECT_EQ(h.Send(kImageAnnounce, {uint32_t(image.size()) | kImageFpga}).status, 1u);
        std::vector<uint8_t> wire(image);
        // 4196 bytes are filled up to 4224 and sent as 4032 and 192, so the image ends inside the
        // second write.
        wire.resize(RoundUp(uint32_t(image.size()), 64), 0xCC);  // fill carries no meaning
        uint8_t out = h.model->DataOutEndpoint();
        h.Write(std::vector<uint8_t>(wire.begin(), wire.begin() + 4032), out);
        h.Write(std::vector<uint8_t>(wire.begin() + 4032, wire.end()), out);
        const ImageRecord& r = h.model->Updates().Image(ImageKind::kFpga);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.announcedSize, image.size());
        // The checksum covers the announced 4196 bytes and not the fill.
        EXPECT_EQ(r.crc, Crc32Update(0, image.data(), image.size()));
        EXPECT_EQ(h.Send(kGetStatus2).status, 1u);  // commands flow again afterwards
        EXPECT_EQ(h.model->Updates().Image(ImageKind::kFirmware).count, 0u);
    }
    // This is the published check value of CRC-32. The comparison above uses the same function on
    // both sides and could not reveal a wrong one.
    EXPECT_EQ(Crc32Update(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(Updates, PllSettingsAndGpioValuesAreKept) {
    ModelHarness h;
    std::vector<uint8_t> pll(40);
    for (size_t i = 0; i < pll.size(); ++i) pll[i] = uint8_t(i);
    EXPECT_EQ(h.Send(kPllSet, {}, pll).status, 1u);
    EXPECT_EQ(h.model->Updates().PllSettings(), pll);
    // The first word chooses the action: 1 writes and gets a bare header, 0 reads and gets four
    // words with the value in word 2, and 2 is refused.
    EXPECT_EQ(h.Send(kGpioAcc, {1, 3, 0xABCD, 0}).bytes.size(), 64u);
    Response read = h.Send(kGpioAcc, {0, 3, 0, 0});
    EXPECT_EQ(read.bytes.size(), 80u);
    EXPECT_EQ(read.Word(2), 0xABCDu);
    EXPECT_EQ(h.Send(kGpioAcc, {2, 3, 0, 0}).status, 0x14u);
}

}  // namespace
}  // namespace zep3d::boardsim::test
