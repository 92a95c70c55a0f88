/*
 * Reads a PCL XL job from its bytes into pages, images and decoded rows, stopping with a message
 * at the first rule it finds broken, and puts the result into forms that compare with a parsed
 * PCL5 job. read_pclxl_job walks the PJL and gives each stream to a Reader, which collects
 * attributes, runs the operator that follows them and fills the job. Flags for the open session,
 * data source, page and image make the operators nest, and image blocks go through the run-length
 * and delta-row decoders that decode_pclxl_block shares. The functions at the end work on a
 * finished job and lean on what reading has checked, such as a media size that they use as an
 * index.
 */
#include "support/pclxl_reader.h"

#include <algorithm>
#include <map>

#include "support/method3_decoder.h"

namespace ppm2pcl::testing {

namespace {

// It both opens the job and ends each stream, and is the one escape that the reader takes where a
// tag or an operator is due.
constexpr std::string_view universal_exit = "\x1b%-12345X";

// The value types lie from 0xC0 to 0xE1, and read() uses that range to tell a value from an
// operator. The last three mark an attribute id and the two forms of an image block's length.
enum : std::uint8_t {
  tag_ubyte = 0xC0,
  tag_uint16 = 0xC1,
  tag_uint32 = 0xC2,
  tag_sint16 = 0xC3,
  tag_sint32 = 0xC4,
  tag_ubyte_array = 0xC8,
  tag_uint16_array = 0xC9,
  tag_ubyte_xy = 0xD0,
  tag_uint16_xy = 0xD1,
  tag_sint16_xy = 0xD3,
  tag_uint16_box = 0xE1,
  tag_attribute = 0xF8,
  tag_data = 0xFA,
  tag_data_byte = 0xFB,
};

// Single numbers, pairs and boxes fill numbers; arrays fill only bytes, so numbers stays empty for
// them and numbers.at(0) would throw.
struct Value {
  std::uint8_t tag = 0;
  std::vector<long> numbers;
  std::string bytes;
};

// Each attribute's id, name and the one type that a printer takes for it.
struct AttributeType {
  const char* name;
  std::uint8_t tag;
};
// The type check against this table is what lets run() take numbers[0] and numbers[1] of a pair,
// or the bytes of an array, without looking at the value's tag again.
const std::map<int, AttributeType> attribute_types = {
    {2, {"PaletteDepth", tag_ubyte}},
    {3, {"ColorSpace", tag_ubyte}},
    {6, {"PaletteData", tag_ubyte_array}},
    {36, {"MediaDestination", tag_ubyte}},
    {37, {"MediaSize", tag_ubyte}},
    {38, {"MediaSource", tag_ubyte}},
    {39, {"MediaType", tag_ubyte_array}},
    {40, {"Orientation", tag_ubyte}},
    {49, {"PageCopies", tag_uint16}},
    {52, {"SimplexPageMode", tag_ubyte}},
    {53, {"DuplexPageMode", tag_ubyte}},
    {54, {"DuplexPageSide", tag_ubyte}},
    {76, {"Point", tag_sint16_xy}},
    {98, {"ColorDepth", tag_ubyte}},
    {99, {"BlockHeight", tag_uint16}},
    {100, {"ColorMapping", tag_ubyte}},
    {101, {"CompressMode", tag_ubyte}},
    {103, {"DestinationSize", tag_uint16_xy}},
    {107, {"SourceHeight", tag_uint16}},
    {108, {"SourceWidth", tag_uint16}},
    {109, {"StartLine", tag_uint16}},
    {130, {"DataOrg", tag_ubyte}},
    {134, {"Measure", tag_ubyte}},
    {136, {"SourceType", tag_ubyte}},
    {137, {"UnitsPerMeasure", tag_uint16_xy}},
    {143, {"ErrorReport", tag_ubyte}},
};

// The values that a printer takes for each enumerated attribute; any other is an
// IllegalAttributeValue.
const std::map<int, std::vector<long>> enumerations = {
    {2, {2}},                                  // PaletteDepth: 8 bits a component
    {3, {1, 2, 6}},                            // ColorSpace: grey, RGB, sRGB
    {36, {0, 1, 2, 3}},                        // MediaDestination
    {37, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13}},  // MediaSize
    {38, {0, 1, 2, 3, 4, 5, 6, 7}},            // MediaSource
    {40, {0, 1, 2, 3}},                        // Orientation
    {52, {0}},                                 // SimplexPageMode: the front side
    {53, {0, 1}},                              // DuplexPageMode: horizontal, vertical binding
    {54, {0, 1}},                              // DuplexPageSide: front, back
    {98, {0, 1, 2}},                           // ColorDepth: 1, 4, 8 bits
    {100, {0, 1}},                             // ColorMapping: direct, indexed
    {130, {0, 1}},                             // DataOrg
    {134, {0, 1, 2}},                          // Measure: inch, millimetre, tenth of one
    {136, {0}},                                // SourceType
    {143, {0, 1, 2, 3}},                       // ErrorReport
};

// Decodes run-length data that must come to exactly size bytes. A header from 0 to 127 copies the
// next header + 1 bytes, one from -1 to -127 repeats the next byte 1 - header times, and -128 does
// nothing. So 02 41 42 43 FE 00 gives 41 42 43 and then three zeros, six bytes in all.
bool unpack_bits(const std::string& data, std::size_t size, std::vector<std::uint8_t>* out) {
  out->clear();
  for (std::size_t at = 0; at < data.size();) {
    const auto header = static_cast<std::int8_t>(data[at++]);
    if (header >= 0) {
      const std::size_t count = static_cast<std::size_t>(header) + 1;
      if (at + count > data.size()) {
        return false;
      }
      out->insert(out->end(), data.begin() + static_cast<long>(at),
                  data.begin() + static_cast<long>(at + count));
      at += count;
    } else if (header != -128) {
      if (at >= data.size()) {
        return false;
      }
      out->insert(out->end(), static_cast<std::size_t>(1 - header),
                  static_cast<std::uint8_t>(data[at++]));
    }
    // Checking after each run keeps the output within 128 bytes of size, however much the data
    // would expand to.
    if (out->size() > size) {
      return false;
    }
  }
  return out->size() == size;
}

// Decodes rows that each have a two-byte length, low byte first, and then their coded bytes: 05 01
// means 5 + 256 = 261 bytes. The seed is taken by value because each decoded row replaces it.
bool delta_rows(const std::string& data, std::size_t rows, std::size_t row_bytes, Bytes seed,
                std::vector<std::uint8_t>* out) {
  out->clear();
  std::size_t at = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    if (at + 2 > data.size()) {
      return false;
    }
    const std::size_t length =
        static_cast<std::uint8_t>(data[at]) |
        (static_cast<std::size_t>(static_cast<std::uint8_t>(data[at + 1])) << 8);
    at += 2;
    if (at + length > data.size()) {
      return false;
    }
    const Bytes coded(data.begin() + static_cast<long>(at),
                      data.begin() + static_cast<long>(at + length));
    at += length;
    const std::optional<Bytes> decoded = decode_method3(coded, seed);
    // Rows here have exactly row_bytes bytes, without the padding to four bytes that the other
    // modes carry.
    if (!decoded || decoded->size() != row_bytes) {
      return false;
    }
    // Each row is coded against the one above it, so the order of the rows matters and a wrong row
    // would spoil those after it.
    seed = *decoded;
    out->insert(out->end(), seed.begin(), seed.end());
  }
  // Bytes left over after the last row make the block fail, just as missing ones do.
  return at == data.size();
}

// Reads one stream. Its flags and seeds start afresh with each Reader, while the job passed to
// read() gathers the pages of all the streams. When read() returns false, the problem string has
// been set.
class Reader {
 public:
  Reader(const std::string& bytes, std::size_t at, std::string* problem)
      : bytes_(bytes), at_(at), problem_(problem) {}

  // Values come before the id that names them, and attributes before their operator. For instance
  // C1 2C 01 F8 63 is the uint16 300 stored under id 99, BlockHeight. Image data is consumed
  // within run(), so its bytes are not mistaken for tags here.
  bool read(PclXlJob* job) {
    job_ = job;
    while (at_ < bytes_.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes_[at_]);
      // Arrays and image blocks are consumed whole, so an escape byte among their data does not
      // reach this test. at_ stays on the escape, and the search for the next stream resumes from
      // there.
      if (byte == 0x1B) {
        if (bytes_.compare(at_, universal_exit.size(), universal_exit) != 0) {
          return fail("an escape inside the stream");
        }
        if (session_) {
          return fail("the stream ends inside its session");
        }
        return true;  // at the universal exit
      }
      ++at_;
      if (byte == tag_attribute) {
        if (!value_) {
          return fail("an attribute id without a value");
        }
        std::uint8_t id = 0;
        if (!take(&id)) {
          return false;
        }
        const auto type = attribute_types.find(id);
        if (type == attribute_types.end()) {
          return fail("attribute " + std::to_string(id) + " is not one that a raster job sends");
        }
        if (type->second.tag != value_->tag) {
          return fail(std::string(type->second.name) + " has the wrong type");
        }
        // The type check has to come first: every enumerated attribute is a ubyte, so once it has
        // passed there is a first number to look up.
        if (const auto values = enumerations.find(id);
            values != enumerations.end() &&
            std::find(values->second.begin(), values->second.end(), value_->numbers.at(0)) ==
                values->second.end()) {
          return fail(std::string(type->second.name) + " " + std::to_string(value_->numbers[0]) +
                      " is not one of its values");
        }
        // A repeated id replaces the earlier value, and the operator sees the last one.
        attributes_[id] = *value_;
        value_.reset();
      } else if (byte >= 0xC0 && byte <= 0xE1) {
        // A value has to be given its id before the next may start, or the first would be lost
        // without a word.
        if (value_) {
          return fail("two values in a row");
        }
        Value value;
        if (!read_value(byte, &value)) {
          return false;
        }
        value_ = value;
      } else {
        if (value_) {
          return fail("a value without an attribute id");
        }
        if (!run(byte)) {
          return false;
        }
        // Attributes serve only the operator that follows them. Kept longer, one from an earlier
        // operator could satisfy require() for a later one that lacks it.
        attributes_.clear();
      }
    }
    return fail("the job ends without a universal exit");
  }

  // After a successful read() this is the offset of the universal exit that ended the stream.
  std::size_t at() const { return at_; }

 private:
  // Returns false so that a caller can write return fail(...). The byte number is how far reading
  // has got, which is often just past the offending item.
  bool fail(const std::string& what) {
    *problem_ = what + " (byte " + std::to_string(at_) + ")";
    return false;
  }

  bool take(std::uint8_t* byte) {
    if (at_ >= bytes_.size()) {
      return fail("the stream ends inside a value");
    }
    *byte = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
  }

  // Puts the number together low byte first, then narrows it to its own width to recover the sign:
  // FE FF is 65534 unsigned, and -2 as a sint16.
  bool number(int size, bool is_signed, long* out) {
    unsigned long value = 0;
    for (int index = 0; index < size; ++index) {
      std::uint8_t byte = 0;
      if (!take(&byte)) {
        return false;
      }
      value |= static_cast<unsigned long>(byte) << (8 * index);
    }
    if (is_signed && size == 2) {
      *out = static_cast<std::int16_t>(value);
    } else if (is_signed && size == 4) {
      *out = static_cast<std::int32_t>(value);
    } else {
      *out = static_cast<long>(value);
    }
    return true;
  }

  // Each case sets how many numbers follow, their size and whether they are signed, and the loop
  // at the end reads them. Arrays return from their own case.
  bool read_value(std::uint8_t tag, Value* value) {
    value->tag = tag;
    int count = 1, size = 1;
    bool is_signed = false;
    switch (tag) {
      case tag_ubyte:
        break;
      case tag_uint16:
        size = 2;
        break;
      case tag_uint32:
        size = 4;
        break;
      case tag_sint16:
        size = 2;
        is_signed = true;
        break;
      case tag_sint32:
        size = 4;
        is_signed = true;
        break;
      case tag_ubyte_xy:
        count = 2;
        break;
      case tag_uint16_xy:
        count = 2;
        size = 2;
        break;
      case tag_sint16_xy:
        count = 2;
        size = 2;
        is_signed = true;
        break;
      case tag_uint16_box:
        count = 4;
        size = 2;
        break;
      case tag_ubyte_array:
      // An array's length is itself a tagged value and counts elements, not bytes: a uint16 array
      // of length 3 takes 6 bytes. They are kept raw, not split into numbers.
      case tag_uint16_array: {
        std::uint8_t length_tag = 0;
        long length = 0;
        if (!take(&length_tag)) {
          return false;
        }
        if (length_tag != tag_ubyte && length_tag != tag_uint16) {
          return fail("an array's length is neither a ubyte nor a uint16");
        }
        if (!number(length_tag == tag_ubyte ? 1 : 2, false, &length)) {
          return false;
        }
        const std::size_t bytes =
            static_cast<std::size_t>(length) * (tag == tag_ubyte_array ? 1 : 2);
        // This has to precede substr, which would quietly return a shorter string at the end of
        // the input.
        if (at_ + bytes > bytes_.size()) {
          return fail("the stream ends inside an array");
        }
        value->bytes = bytes_.substr(at_, bytes);
        at_ += bytes;
        return true;
      }
      default:
        return fail("unknown type tag " + std::to_string(tag));
    }
    for (int index = 0; index < count; ++index) {
      long part = 0;
      if (!number(size, is_signed, &part)) {
        return false;
      }
      value->numbers.push_back(part);
    }
    return true;
  }

  // The pointer goes into attributes_, so it holds only until read() clears the map after the
  // operator.
  const Value* attribute(int id) const {
    const auto found = attributes_.find(id);
    return found != attributes_.end() ? &found->second : nullptr;
  }

  // Reports the first id that is missing. An id asked for here must also be in attribute_types,
  // since at() throws for one that is not.
  bool require(std::initializer_list<int> ids) {
    for (int id : ids) {
      if (attribute(id) == nullptr) {
        return fail(std::string("missing ") + attribute_types.at(id).name);
      }
    }
    return true;
  }

  // Does not test for absence: call it only once require() or attribute() has shown that the id is
  // there.
  long number_of(int id) const { return attribute(id)->numbers.at(0); }

  // An operator first checks its place by the flags, then its attributes, and only then changes
  // the job or the flags. Session, source, page and image open in that order and close in reverse.
  bool run(std::uint8_t code) {
    switch (code) {
      case 0x41:  // BeginSession
        // require() has already written its own message, so the second branch returns plain false
        // and leaves that message as it is. SetCursor and the duplex check do the same.
        if (session_ || !require({134, 137})) {
          return session_ ? fail("a second session") : false;
        }
        session_ = true;
        job_->resolution_x = static_cast<int>(attribute(137)->numbers[0]);
        job_->resolution_y = static_cast<int>(attribute(137)->numbers[1]);
        return true;
      case 0x48:  // OpenDataSource
        if (!session_ || source_) {
          return fail("OpenDataSource out of place");
        }
        if (!require({136, 130})) {
          return false;
        }
        // The enumeration allows both orders, but number() reads low byte first, so the other one
        // is refused here.
        if (number_of(130) != 1) {
          return fail("the data is not binary low byte first");
        }
        source_ = true;
        return true;
      case 0x43: {  // BeginPage
        if (!source_ || page_) {
          return fail("BeginPage out of place");
        }
        if (!require({40, 37})) {
          return false;
        }
        PclXlPage page;
        page.orientation = static_cast<int>(number_of(40));
        page.media_size = static_cast<int>(number_of(37));
        // The source, type and destination of the media are optional; without them the page keeps
        // the defaults of PclXlPage.
        if (attribute(38) != nullptr) {
          page.media_source = static_cast<int>(number_of(38));
        }
        if (attribute(39) != nullptr) {
          page.media_type = attribute(39)->bytes;
        }
        if (attribute(36) != nullptr) {
          page.media_destination = static_cast<int>(number_of(36));
        }
        // DuplexPageMode needs DuplexPageSide beside it and excludes SimplexPageMode. Without it
        // SimplexPageMode is required, so a page always states one of the two.
        if (attribute(53) != nullptr) {
          if (attribute(52) != nullptr || !require({54})) {
            return attribute(52) != nullptr ? fail("both simplex and duplex") : false;
          }
          page.duplex = true;
          page.duplex_binding = static_cast<int>(number_of(53));
          page.duplex_side = static_cast<int>(number_of(54));
        } else if (!require({52})) {
          return false;
        }
        job_->pages.push_back(page);
        page_ = true;
        // A colour space does not carry over to the next page: each must set its own before its
        // first image.
        colour_space_.reset();
        return true;
      }
      case 0x6A:  // SetColorSpace
        if (!page_ || image_) {
          return fail("SetColorSpace out of place");
        }
        if (!require({3})) {
          return false;
        }
        colour_space_ = static_cast<int>(number_of(3));
        // Dropped even when no new palette comes, so that an indexed image cannot use one from an
        // earlier colour space.
        palette_.clear();
        if (attribute(6) != nullptr) {
          if (!require({2}) || number_of(2) != 2) {
            return fail("a palette that is not of 8 bits");
          }
          palette_ =
              std::vector<std::uint8_t>(attribute(6)->bytes.begin(), attribute(6)->bytes.end());
          // A palette holds exactly 2, 16 or 256 colours, of 3 bytes for RGB, 1 for grey.
          const std::size_t components = colour_space_ == 1 ? 1 : 3;
          const std::size_t entries = palette_.size() / components;
          // Under RGB, 48 bytes are 16 colours and pass; 50 bytes leave a remainder, and 30 bytes
          // make 10 colours, so both are refused.
          if (palette_.size() % components != 0 ||
              (entries != 2 && entries != 16 && entries != 256)) {
            return fail("a palette of " + std::to_string(palette_.size()) +
                        " bytes, not of 2, 16 or 256 colours");
          }
        }
        return true;
      case 0x6B:  // SetCursor
        if (!page_ || image_ || !require({76})) {
          return page_ && !image_ ? false : fail("SetCursor out of place");
        }
        cursor_x_ = static_cast<int>(attribute(76)->numbers[0]);
        cursor_y_ = static_cast<int>(attribute(76)->numbers[1]);
        return true;
      case 0xB0:  // BeginImage
        return begin_image();
      case 0xB1:  // ReadImage
        return read_image();
      case 0xB2: {  // EndImage
        if (!image_) {
          return fail("EndImage without an image");
        }
        PclXlImage& image = job_->pages.back().images.back();
        // Blocks can only add rows in order, so comparing the count is enough to show that the
        // image is complete.
        if (rows_read_ != image.height) {
          return fail("the image ends after " + std::to_string(rows_read_) + " of its " +
                      std::to_string(image.height) + " rows");
        }
        image_ = false;
        return true;
      }
      case 0x44:  // EndPage
        if (!page_ || image_) {
          return fail("EndPage out of place");
        }
        // The number of copies comes with the operator that ends the page, so it is set on a page
        // already in the job.
        if (attribute(49) != nullptr) {
          job_->pages.back().copies = static_cast<int>(number_of(49));
        }
        page_ = false;
        return true;
      case 0x49:  // CloseDataSource
        if (!source_ || page_) {
          return fail("CloseDataSource out of place");
        }
        source_ = false;
        return true;
      case 0x42:  // EndSession
        if (!session_ || source_) {
          return fail("EndSession out of place");
        }
        session_ = false;
        return true;
      default:
        return fail("operator " + std::to_string(code) + " is not one that a raster job sends");
    }
  }

  // Adds the image to the last page with its geometry settled. Until EndImage, read_image() finds
  // it again as the last image of the last page, which holds because no page can begin or end
  // while image_ is set.
  bool begin_image() {
    if (!page_ || image_ || !colour_space_) {
      return fail("BeginImage out of place, or without a colour space");
    }
    if (!require({100, 98, 108, 107, 103})) {
      return false;
    }
    PclXlImage image;
    image.colour_space = *colour_space_;
    image.colour_mapping = static_cast<int>(number_of(100));
    const long depth = number_of(98);
    // ColorDepth is a code and not a count of bits: 0, 1 and 2 stand for 1, 4 and 8.
    image.bits = depth == 0 ? 1 : depth == 1 ? 4 : depth == 2 ? 8 : 0;
    if (image.bits == 0) {
      return fail("an unknown ColorDepth");
    }
    image.width = static_cast<int>(number_of(108));
    image.height = static_cast<int>(number_of(107));
    image.destination_width = static_cast<int>(attribute(103)->numbers[0]);
    image.destination_height = static_cast<int>(attribute(103)->numbers[1]);
    image.x = cursor_x_;
    image.y = cursor_y_;
    const std::size_t components = image.colour_space == 2 ? 3 : 1;
    if (image.colour_mapping == 1) {
      image.palette = palette_;
      // The palette must have a colour for every index the depth can express: 4 bits need 16,
      // which is 48 bytes in RGB. rgb_row() looks colours up without a bounds check and depends on
      // this.
      if (palette_.size() / components != (std::size_t{1} << image.bits)) {
        return fail("an indexed image without a palette of one colour for each index");
      }
      // An indexed pixel is one index whatever the colour space, and the row is rounded up to
      // whole bytes: 5 pixels of 4 bits are 20 bits, so (20 + 7) / 8 = 3 bytes.
      image.row_bytes = (static_cast<std::size_t>(image.width) * image.bits + 7) / 8;
    } else {
      if (image.colour_space == 2 && image.bits != 8) {
        return fail("direct RGB of other than 8 bits a primary");
      }
      // A direct pixel has a sample for each component: 5 RGB pixels of 8 bits take 15 bytes.
      image.row_bytes = (static_cast<std::size_t>(image.width) * components * image.bits + 7) / 8;
    }
    job_->pages.back().images.push_back(image);
    image_ = true;
    rows_read_ = 0;
    // Both seeds start as a row of zeros of this image's own length, so nothing carries over from
    // the image before.
    carried_seed_.assign(image.row_bytes, 0);
    delta_seed_.assign(image.row_bytes, 0);
    return true;
  }

  // Checks that the block continues the image, takes its data from the stream, decodes it by its
  // mode and appends the rows without padding. The data follows the operator directly, with a
  // length tag of its own.
  bool read_image() {
    if (!image_) {
      return fail("ReadImage without an image");
    }
    if (!require({109, 99, 101})) {
      return false;
    }
    PclXlImage& image = job_->pages.back().images.back();
    const long start = number_of(109);
    const long count = number_of(99);
    const long mode = number_of(101);
    // Blocks must follow one another with no gap, overlap or change of order.
    if (start != rows_read_) {
      return fail("a block that starts at row " + std::to_string(start) + " after " +
                  std::to_string(rows_read_) + " rows");
    }
    // A count of at least one is also what makes it valid to step back one row from the end when
    // the seeds are set below.
    if (count <= 0 || start + count > image.height) {
      return fail("data past the image");
    }
    std::uint8_t length_tag = 0;
    if (!take(&length_tag)) {
      return false;
    }
    long length = 0;
    // 0xFB is followed by a length of one byte, 0xFA by one of four.
    if (length_tag == tag_data_byte) {
      if (!number(1, false, &length)) {
        return false;
      }
    } else if (length_tag != tag_data || !number(4, false, &length)) {
      return length_tag != tag_data ? fail("ReadImage without its data") : false;
    }
    if (at_ + static_cast<std::size_t>(length) > bytes_.size()) {
      return fail("the stream ends inside a block");
    }
    const std::string data = bytes_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    // Rounds a row up to a multiple of four bytes: 15 becomes 18 / 4 * 4 = 16, and 16 stays 16.
    // Modes 0 and 1 carry this padding, mode 3 does not.
    const std::size_t padded = (image.row_bytes + 3) / 4 * 4;
    const std::size_t rows = static_cast<std::size_t>(count);
    std::vector<std::uint8_t> block;
    if (mode == 0) {
      if (data.size() != rows * padded) {
        return fail("an uncompressed block of the wrong size");
      }
      block.assign(data.begin(), data.end());
    } else if (mode == 1) {
      if (!unpack_bits(data, rows * padded, &block)) {
        return fail("a run-length block that does not decode to its rows");
      }
    } else if (mode == 3) {
      // The block is decoded from three possible seeds: the row just above it, a row of zeros, and
      // the last row of the previous delta-row block. They can differ once another mode has come
      // between, and all three results must agree. For the first block of an image all are zeros,
      // so the comparison holds by itself.
      std::vector<std::uint8_t> from_zeros;
      std::vector<std::uint8_t> from_last_delta;
      if (!delta_rows(data, rows, image.row_bytes, carried_seed_, &block) ||
          !delta_rows(data, rows, image.row_bytes, Bytes(image.row_bytes, 0), &from_zeros) ||
          !delta_rows(data, rows, image.row_bytes, delta_seed_, &from_last_delta)) {
        return fail("a delta-row block that does not decode to its rows");
      }
      if (block != from_zeros || block != from_last_delta) {
        return fail("a delta-row block that depends on the seed row it starts from");
      }
      // Only a delta-row block moves this seed, while carried_seed_ below follows blocks of every
      // mode.
      delta_seed_.assign(block.end() - static_cast<long>(image.row_bytes), block.end());
      image.rows.insert(image.rows.end(), block.begin(), block.end());
    } else {
      return fail("CompressMode " + std::to_string(mode) + " is not exact");
    }
    // Drops the padding, so that image.rows holds row_bytes for each row whichever mode its block
    // used.
    if (mode != 3) {
      for (std::size_t row = 0; row < rows; ++row) {
        image.rows.insert(image.rows.end(), block.begin() + static_cast<long>(row * padded),
                          block.begin() + static_cast<long>(row * padded + image.row_bytes));
      }
    }
    // These three lists run in parallel, one entry a block. The bytes counted are those of the
    // coded data, without the length tag and length.
    image.compressions.push_back(static_cast<int>(mode));
    image.block_heights.push_back(static_cast<int>(count));
    image.block_bytes.push_back(data.size());
    carried_seed_.assign(image.rows.end() - static_cast<long>(image.row_bytes), image.rows.end());
    rows_read_ += static_cast<int>(count);
    return true;
  }

  // A reference, not a copy: the string must outlive the Reader.
  const std::string& bytes_;
  std::size_t at_;
  std::string* problem_;
  PclXlJob* job_ = nullptr;
  // The value just read, waiting for its attribute id; it is empty whenever an operator runs.
  std::optional<Value> value_;
  std::map<int, Value> attributes_;
  // Each flag implies those before it: an open image means an open page, source and session.
  bool session_ = false, source_ = false, page_ = false, image_ = false;
  std::optional<int> colour_space_;
  std::vector<std::uint8_t> palette_;
  int cursor_x_ = 0, cursor_y_ = 0;
  // Rows decoded so far in the open image, which is also the StartLine that the next block must
  // give.
  int rows_read_ = 0;
  Bytes carried_seed_;
  Bytes delta_seed_;
};

}  // namespace

// Returns nothing after a failure, with the reason in problem; a job that reads well leaves
// problem untouched.
std::optional<PclXlJob> read_pclxl_job(const std::string& bytes, std::string* problem) {
  if (bytes.compare(0, universal_exit.size(), universal_exit) != 0) {
    *problem = "the job does not open with a universal exit";
    return std::nullopt;
  }
  PclXlJob job;
  // The streams of the job, each after PJL that enters PCL XL: one, or one a run of pages (a
  // printer application's job of page overrides); PJL's other lines may come between them.
  for (std::size_t from = 0;;) {
    const std::size_t entered = bytes.find("@PJL ENTER LANGUAGE", from);
    // Running out of ENTER lines ends the job only after a first stream has been read. Before that
    // the search falls through to the error below.
    if (entered == std::string::npos && from > 0) {
      break;
    }
    const std::size_t at = entered == std::string::npos ? entered : bytes.find('\n', entered);
    if (at == std::string::npos) {
      *problem = "PJL does not enter a language";
      return std::nullopt;
    }
    std::string line = bytes.substr(entered, at - entered);
    // Spaces do not count, so the line matches with or without them around the equals sign.
    std::erase(line, ' ');
    if (line != "@PJLENTERLANGUAGE=PCLXL") {
      *problem = "PJL does not enter PCL XL: " + line;
      return std::nullopt;
    }
    // Gathers the text before every stream up to and including its ENTER line. For a later stream
    // it starts with the universal exit that closed the one before.
    job.pjl += bytes.substr(from, at + 1 - from);
    const std::size_t header_end = bytes.find('\n', at + 1);
    if (header_end == std::string::npos) {
      *problem = "the stream header does not end";
      return std::nullopt;
    }
    // Each stream overwrites this, so a job of several keeps the header of the last.
    job.header = bytes.substr(at + 1, header_end - at - 1);
    // Only the first 15 characters are compared, so whatever follows the class numbers on the line
    // is accepted.
    if (job.header.compare(0, 15, ") HP-PCL XL;2;1") != 0) {
      *problem = "the stream header is not binary low byte first, class 2.1: " + job.header;
      return std::nullopt;
    }
    Reader reader(bytes, header_end + 1, problem);
    if (!reader.read(&job)) {
      return std::nullopt;
    }
    from = reader.at();
  }
  return job;
}

// Decodes a single block outside any job and returns its rows without padding, or nothing if they
// do not come out exactly. The seed matters only for mode 3, which is decoded from that one seed
// without the comparison that read_image() makes.
std::optional<std::vector<std::uint8_t>> decode_pclxl_block(int mode, const std::string& data,
                                                            std::size_t rows, std::size_t row_bytes,
                                                            const std::vector<std::uint8_t>& seed) {
  const std::size_t padded = (row_bytes + 3) / 4 * 4;
  std::vector<std::uint8_t> block;
  if (mode == 3) {
    if (!delta_rows(data, rows, row_bytes, seed, &block)) {
      return std::nullopt;
    }
    return block;
  }
  if (mode == 0) {
    if (data.size() != rows * padded) {
      return std::nullopt;
    }
    // The test on the next line also does the decoding: for mode 1 unpack_bits() fills block, and
    // any other mode is refused before it is called.
    block.assign(data.begin(), data.end());
  } else if (mode != 1 || !unpack_bits(data, rows * padded, &block)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  for (std::size_t row = 0; row < rows; ++row) {
    out.insert(out.end(), block.begin() + static_cast<long>(row * padded),
               block.begin() + static_cast<long>(row * padded + row_bytes));
  }
  return out;
}

// Gives one row as three bytes a pixel whatever the image's depth and colour mapping. The row must
// lie within the image, as it is not checked.
std::vector<std::uint8_t> rgb_row(const PclXlImage& image, int row) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(image.width) * 3);
  const std::uint8_t* bytes = image.rows.data() + static_cast<std::size_t>(row) * image.row_bytes;
  const std::size_t components = image.colour_space == 2 ? 3 : 1;
  for (int x = 0; x < image.width; ++x) {
    unsigned value = 0;
    if (image.bits == 8) {
      value = bytes[static_cast<std::size_t>(x) * (image.colour_mapping == 0 ? components : 1)];
    } else {
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(image.bits);
      // Pixels fill a byte from its high end. With 4 bits, pixel 3 starts at bit 12, so it is in
      // byte 1 with a shift of 8 - 4 - 4 = 0: the low half.
      value = (bytes[bit / 8] >> (8 - image.bits - bit % 8)) & ((1u << image.bits) - 1);
    }
    if (image.colour_mapping == 1) {
      for (std::size_t c = 0; c < 3; ++c) {
        // In an RGB palette the entry for index 5 starts at byte 15; a grey one has a single byte
        // an entry, which is repeated for all three primaries.
        out.push_back(image.palette[value * components + (components == 3 ? c : 0)]);
      }
    } else if (image.colour_space == 2) {
      const std::uint8_t* pixel = bytes + static_cast<std::size_t>(x) * 3;
      out.insert(out.end(), pixel, pixel + 3);
    } else {
      // A single bit is stretched to black or white, 0 or 255; an 8-bit sample passes through as
      // it is.
      const auto grey = static_cast<std::uint8_t>(image.bits == 1 ? (value ? 255 : 0) : value);
      out.insert(out.end(), 3, grey);
    }
  }
  return out;
}

// Expresses a page in the PCL5 parser's terms, taking only its first image. Given a frame, and one
// unit a pixel, it lays the pixels on white at their place within the frame's area, so that the
// two pages can be compared row by row. If they do not fit inside the frame, the page comes back
// unframed.
ParsedPage as_pcl5_page(const PclXlPage& page, const ParsedPage* frame) {
  // Indexed by MediaSize, so 2 gives 26. The zeros at 10 to 12 only hold the place of sizes that
  // the reader refuses; without them 13 would miss its entry.
  constexpr int pcl5_paper_codes[] = {2, 3, 26, 1, 6, 27, 81, 80, 91, 90, 0, 0, 0, 100};
  ParsedPage parsed;
  parsed.placement.paper_code = pcl5_paper_codes[page.media_size];
  parsed.placement.landscape = page.orientation == 1;
  if (!page.images.empty()) {
    const PclXlImage& image = page.images[0];
    parsed.placement.left = image.x;
    parsed.placement.top = image.y;
    // The units that one source pixel covers: 600 pixels spread over 1200 units give 2.
    parsed.placement.pixel_width = static_cast<double>(image.destination_width) / image.width;
    parsed.placement.pixel_height = static_cast<double>(image.destination_height) / image.height;
    for (int row = 0; row < image.height; ++row) {
      parsed.pixels.push_back(rgb_row(image, row));
    }
  }
  if (frame == nullptr || frame->pixels.empty() || parsed.placement.pixel_width != 1 ||
      parsed.placement.pixel_height != 1) {
    return parsed;
  }
  const auto frame_left = static_cast<long>(frame->placement.left);
  const auto frame_top = static_cast<long>(frame->placement.top);
  const std::size_t frame_width = frame->pixels[0].size();  // bytes
  // A page without images takes the frame's own corner, so it fits by definition and comes out all
  // white.
  const long left = page.images.empty() ? frame_left : static_cast<long>(parsed.placement.left);
  const long top = page.images.empty() ? frame_top : static_cast<long>(parsed.placement.top);
  const std::size_t width = parsed.pixels.empty() ? 0 : parsed.pixels[0].size();
  // The positions are in pixels and the widths in bytes: an image 10 pixels in and 30 bytes wide
  // needs 10 * 3 + 30 = 60 bytes of frame. The first two tests must stay first, as a negative
  // offset cast to size_t would become huge.
  if (left < frame_left || top < frame_top ||
      static_cast<std::size_t>(left - frame_left) * 3 + width > frame_width ||
      static_cast<std::size_t>(top - frame_top) + parsed.pixels.size() > frame->pixels.size()) {
    return parsed;
  }
  std::vector<Bytes> framed(frame->pixels.size(), Bytes(frame_width, 0xFF));
  for (std::size_t row = 0; row < parsed.pixels.size(); ++row) {
    std::copy(
        parsed.pixels[row].begin(), parsed.pixels[row].end(),
        framed[row + static_cast<std::size_t>(top - frame_top)].begin() + (left - frame_left) * 3);
  }
  parsed.pixels = std::move(framed);
  // The pixels now start at the frame's corner, so the placement has to move there with them.
  parsed.placement.left = frame->placement.left;
  parsed.placement.top = frame->placement.top;
  parsed.placement.pixel_width = 1;
  parsed.placement.pixel_height = 1;
  return parsed;
}

// Returns a text naming every setting in which the two pages differ, or an empty one if they
// agree. The index must exist in both jobs, since at() throws otherwise.
std::string page_handling_difference(const PclXlJob& job, const ParsedJob& pcl5,
                                     std::size_t index) {
  const PclXlPage& page = job.pages.at(index);
  const ParsedPage& expected = pcl5.pages.at(index);
  std::string difference;
  // Works for numbers only, because of std::to_string; the media type, a string, is compared
  // separately below.
  const auto compare = [&](const char* what, const auto& got, const auto& want) {
    if (got != want) {
      difference +=
          std::string(what) + " " + std::to_string(got) + ", not " + std::to_string(want) + "; ";
    }
  };
  // ESC&l#S: 1 binds the long edge, 2 the short one. PCL XL binds vertically (1) along a
  // portrait page's long edge and a landscape page's short one.
  const bool landscape = page.orientation == 1;
  compare("duplex", page.duplex ? 1 : 0, expected.duplex != 0 ? 1 : 0);
  if (expected.duplex != 0) {
    // A long-edge binding gives 1 on a portrait page and 0 on a landscape one, and a short-edge
    // binding the reverse. It is compared only where PCL5 asks for duplex.
    compare("binding", page.duplex_binding, (expected.duplex == 1) != landscape ? 1 : 0);
  }
  const std::vector<std::pair<int, bool>> sides = sheet_sides(pcl5);
  // A simplex page counts as a front side, 0, whatever its duplex_side holds.
  compare("side", page.duplex ? page.duplex_side : 0, sides.at(index).second ? 1 : 0);
  // ESC&l#H's trays by MediaSource: 1 upper, 2 manual, 3 manual envelope, 4 lower, 5 third,
  // 6 envelope feeder, 7 automatic, 8 the multi-purpose tray; 0 names none.
  constexpr int media_sources[] = {-1, 4, 2, 2, 5, 7, 6, 1, 3};
  // A tray outside the table becomes -2, which is none of the sources 0 to 7 that the reader can
  // store from a stream.
  compare("tray", page.media_source,
          expected.paper_source >= 0 && expected.paper_source <= 8
              ? media_sources[expected.paper_source]
              : -2);
  // A name takes precedence over the number. A number other than 0 or 4 gives an empty string, so
  // the page must then name no type.
  const std::string media_type = !expected.media_type_name.empty() ? expected.media_type_name
                                 : expected.media_type == 0        ? "Plain"
                                 : expected.media_type == 4        ? "Transparency"
                                                                   : "";
  if (page.media_type != media_type) {
    difference += "media type \"" + page.media_type + "\", not \"" + media_type + "\"; ";
  }
  // ESC&l#G and MediaDestination number the face-down (1) and face-up (2) bins alike.
  compare("output bin", page.media_destination, pcl5.output_bin != 0 ? pcl5.output_bin : -1);
  return difference;
}

}  // namespace ppm2pcl::testing
