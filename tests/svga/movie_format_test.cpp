// The movie messages and the movie reader: the schema as the descriptor shows it, the container,
// the parse rules that movies in the field rely on, and value equality.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>
#include "SvgaMovieWriter.h"

#include "svga/MovieReader.h"

using namespace Svga;
using TestSupport::AsBytes;

namespace {

using TestSupport::BytesField;
using TestSupport::VarintField;

// Shared by the reader and equality tests. It fills an image map entry, a nested message, a
// repeated field and an audio record, and its second frame has no transform, so a round trip also
// covers an absent submessage. The equality test edits sprite 0, frame 1, so keep at least two
// frames here.
MovieEntity SmallMovie() {
    auto movie = TestSupport::MakeMovie(300, 200, 25, 2);
    TestSupport::AddImage(movie, "a", TestSupport::SolidImage(4, 3, {255, 0, 0, 255}));
    auto* sprite = TestSupport::AddSprite(movie, "a");
    TestSupport::AddFrame(sprite, 1, TestSupport::Affine{2, 0, 0, 2, 5, 6});
    TestSupport::AddFrame(sprite, 0.5f, nullptr);
    movie.add_audios()->set_audiokey("snd");
    return movie;
}

// M appears only in the return type, so callers must name it. The check inside is EXPECT rather
// than ASSERT because ASSERT returns without a value and cannot be used in a function that returns
// one; after a failed parse the caller goes on with whatever was read.
template <class M>
M Parsed(const std::string& wire) {
    M m;
    EXPECT_TRUE(m.ParseFromString(wire));
    return m;
}

}  // namespace

// Works on the descriptors compiled into the message classes, so no movie is needed. Declaration
// order is checked here, separately from field numbers, because reordering messages leaves the
// wire format alone but changes the descriptor indexes.
TEST(SvgaSchema, TopLevelMessagesStandInSchemaOrder) {
    const auto* file = SvgaReflection::Descriptor();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), "svga.proto");
    EXPECT_EQ(file->package(), "com.opensource.svga");
    EXPECT_EQ(file->dependency_count(), 0);
    const std::vector<std::string> order = {"MovieParams", "SpriteEntity", "AudioEntity", "Layout",
                                            "Transform",   "ShapeEntity",  "FrameEntity", "MovieEntity"};
    // Fatal on purpose: the loop below indexes the expected names by the descriptor's count, and a
    // longer schema would read past the end of the vector.
    ASSERT_EQ(file->message_type_count(), static_cast<int>(order.size()));
    for (int i = 0; i < file->message_type_count(); ++i) EXPECT_EQ(file->message_type(i)->name(), order[i]);
    const auto* shape = ShapeEntity::descriptor();
    // The same position that "ShapeEntity" has in the list above, counted from 0.
    EXPECT_EQ(shape->index(), 5);
    const std::vector<std::string> nested = {"ShapeArgs", "RectArgs", "EllipseArgs", "ShapeStyle"};
    ASSERT_EQ(shape->nested_type_count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shape->nested_type(i)->name(), nested[i]);
    EXPECT_EQ(shape->nested_type(3)->nested_type(0)->name(), "RGBAColor");
    const auto* images = MovieEntity::descriptor()->FindFieldByName("images");
    ASSERT_NE(images, nullptr);
    // In descriptors a map is a repeated field of a generated entry message, named after the field
    // and marked with the map_entry option. That is also why the next test lists "images" as a
    // repeated message field.
    EXPECT_TRUE(images->is_map());
    EXPECT_EQ(images->message_type()->name(), "ImagesEntry");
    EXPECT_TRUE(images->message_type()->options().map_entry());
}

TEST(SvgaSchema, FieldsCarryTheirNumbersAndTypes) {
    using google::protobuf::FieldDescriptor;
    // One expected field: where it is declared, its name in the schema's spelling, and what
    // decides its encoding. A changed number or type would still compile, yet existing movie files
    // would then be read wrongly.
    struct Case {
        const google::protobuf::Descriptor* message;
        const char* field;
        int number;
        FieldDescriptor::Type type;
        bool repeated;
    };
    const Case cases[] = {
        {MovieEntity::descriptor(), "version", 1, FieldDescriptor::TYPE_STRING, false},
        {MovieEntity::descriptor(), "params", 2, FieldDescriptor::TYPE_MESSAGE, false},
        {MovieEntity::descriptor(), "images", 3, FieldDescriptor::TYPE_MESSAGE, true},
        {MovieEntity::descriptor(), "sprites", 4, FieldDescriptor::TYPE_MESSAGE, true},
        {MovieEntity::descriptor(), "audios", 5, FieldDescriptor::TYPE_MESSAGE, true},
        {MovieParams::descriptor(), "viewBoxWidth", 1, FieldDescriptor::TYPE_FLOAT, false},
        {MovieParams::descriptor(), "viewBoxHeight", 2, FieldDescriptor::TYPE_FLOAT, false},
        {MovieParams::descriptor(), "fps", 3, FieldDescriptor::TYPE_INT32, false},
        {MovieParams::descriptor(), "frames", 4, FieldDescriptor::TYPE_INT32, false},
        {SpriteEntity::descriptor(), "imageKey", 1, FieldDescriptor::TYPE_STRING, false},
        {SpriteEntity::descriptor(), "frames", 2, FieldDescriptor::TYPE_MESSAGE, true},
        {FrameEntity::descriptor(), "alpha", 1, FieldDescriptor::TYPE_FLOAT, false},
        {FrameEntity::descriptor(), "layout", 2, FieldDescriptor::TYPE_MESSAGE, false},
        {FrameEntity::descriptor(), "transform", 3, FieldDescriptor::TYPE_MESSAGE, false},
        {FrameEntity::descriptor(), "clipPath", 4, FieldDescriptor::TYPE_STRING, false},
        {FrameEntity::descriptor(), "shapes", 5, FieldDescriptor::TYPE_MESSAGE, true},
        {Layout::descriptor(), "height", 4, FieldDescriptor::TYPE_FLOAT, false},
        {Transform::descriptor(), "a", 1, FieldDescriptor::TYPE_FLOAT, false},
        {Transform::descriptor(), "ty", 6, FieldDescriptor::TYPE_FLOAT, false},
        {AudioEntity::descriptor(), "audioKey", 1, FieldDescriptor::TYPE_STRING, false},
        {AudioEntity::descriptor(), "totalTime", 5, FieldDescriptor::TYPE_INT32, false},
        {ShapeEntity::descriptor(), "type", 1, FieldDescriptor::TYPE_ENUM, false},
        {ShapeEntity::descriptor(), "shape", 2, FieldDescriptor::TYPE_MESSAGE, false},
        {ShapeEntity::descriptor(), "rect", 3, FieldDescriptor::TYPE_MESSAGE, false},
        {ShapeEntity::descriptor(), "ellipse", 4, FieldDescriptor::TYPE_MESSAGE, false},
        {ShapeEntity::descriptor(), "styles", 10, FieldDescriptor::TYPE_MESSAGE, false},
        {ShapeEntity::descriptor(), "transform", 11, FieldDescriptor::TYPE_MESSAGE, false},
        {ShapeEntity::RectArgs::descriptor(), "cornerRadius", 5, FieldDescriptor::TYPE_FLOAT, false},
        {ShapeEntity::EllipseArgs::descriptor(), "radiusY", 4, FieldDescriptor::TYPE_FLOAT, false},
        {ShapeEntity::ShapeArgs::descriptor(), "d", 1, FieldDescriptor::TYPE_STRING, false},
        {ShapeEntity::ShapeStyle::descriptor(), "lineJoin", 5, FieldDescriptor::TYPE_ENUM, false},
        {ShapeEntity::ShapeStyle::descriptor(), "lineDashIII", 9, FieldDescriptor::TYPE_FLOAT, false},
        {ShapeEntity::ShapeStyle::RGBAColor::descriptor(), "a", 4, FieldDescriptor::TYPE_FLOAT, false},
    };
    // The table is a sample of the fields, not the whole schema. A missing field ends the test at
    // the ASSERT, since the lines after it dereference the pointer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message->name() + "." + c.field);
        const auto* f = c.message->FindFieldByName(c.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->number(), c.number);
        EXPECT_EQ(f->type(), c.type);
        EXPECT_EQ(f->is_repeated(), c.repeated);
    }
    // The oneof has exactly three members; the first and last are checked by name. The fields
    // "styles" and "transform" of the same message stay outside it, so they can be set beside any
    // of the three kinds.
    const auto* args = ShapeEntity::descriptor()->FindOneofByName("args");
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(args->field_count(), 3);
    EXPECT_EQ(args->field(0)->name(), "shape");
    EXPECT_EQ(args->field(2)->name(), "ellipse");
    // Enum numbers are what a file stores, so these constants have to keep their values even if
    // names are added around them.
    EXPECT_EQ(ShapeEntity::KEEP, 3);
    EXPECT_EQ(ShapeEntity::ShapeStyle::LineCap_SQUARE, 2);
    EXPECT_EQ(ShapeEntity::ShapeStyle::LineJoin_BEVEL, 2);
}

// Pins how lenient the reader is about the zlib wrapping: the two header bytes are not
// interpreted, the checksum is not verified, and whatever follows the final deflate block is
// ignored.
TEST(SvgaReader, ContainerVariantsReadAsTheSameMovie) {
    const MovieEntity movie = SmallMovie();
    const std::string good = TestSupport::WriteMovieFile(movie);
    struct Case {
        const char* name;
        std::string file;
    };
    // The last four bytes are the Adler-32 checksum. XOR with a nonzero value is sure to change a
    // byte, so the two flips below give a checksum that cannot match the data.
    std::string wrongTrailer = good;
    wrongTrailer[wrongTrailer.size() - 1] ^= 0x5a;
    wrongTrailer[wrongTrailer.size() - 3] ^= 0x21;
    // The header variant passes the length 2 explicitly, because a string built from the bare
    // literal would end at its leading zero byte. Cutting four bytes takes off exactly the
    // checksum and leaves the deflate data whole.
    const Case cases[] = {
        {"correct trailer", good},
        {"wrong trailer", wrongTrailer},
        {"no trailer", good.substr(0, good.size() - 4)},
        {"any two header bytes", std::string("\0\xff", 2) + good.substr(2)},
        {"bytes after the trailer", good + "trailing junk"},
    };
    // Every variant goes through both routes, the byte vector with ReadMovie and the stream with
    // InflateMovie followed by ParseMovie, so the two entry points cannot drift apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieEntity read = ReadMovie(AsBytes(c.file));
        EXPECT_TRUE(Equals(read, movie));
        std::istringstream stream(c.file);
        EXPECT_TRUE(Equals(ParseMovie(InflateMovie(stream)), movie));
    }
}

// The two steps throw different exception types, and callers can tell a damaged container from a
// damaged message by the type alone. The words looked for are part of the expected text, so
// rewording an error message means changing this table.
TEST(SvgaReader, FailuresSayWhichStepFailed) {
    const std::string good = TestSupport::WriteMovieFile(SmallMovie());
    // Four bytes that all have the continuation bit set make a varint without an end, so not even
    // the first field tag can be read. The container around them is valid, which lets the inflate
    // step succeed and puts the failure in the parse.
    const std::string notAMessage = TestSupport::CompressMovieBytes("\xff\xff\xff\xff");
    struct Case {
        const char* name;
        std::string file;
        bool inflate;  // else the parse
        const char* words;
    };
    // In the case that is not deflate data, the byte after the header is 0xff. Its low three bits
    // announce a final block of type 3, which deflate reserves, so zlib rejects it at once instead
    // of asking for more input.
    const Case cases[] = {
        {"empty file", "", true, "ends before its final block"},
        {"header only", good.substr(0, 2), true, "ends before its final block"},
        {"cut short", good.substr(0, good.size() / 2), true, "ends before its final block"},
        {"not deflate data", std::string("\x78\x9c\xff\xff\xff\xff", 6), true, "SVGA inflate failed: invalid"},
        {"inflates to no message", notAMessage, false, "SVGA parse failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)ReadMovie(AsBytes(c.file));
            // Reached only if ReadMovie returns normally. ADD_FAILURE does not leave the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const InflateError& e) {
            // Arriving in this handler for a case that should fail in the parse is itself a
            // failure, so both the exception type and its text are checked.
            EXPECT_TRUE(c.inflate);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        } catch (const ParseError& e) {
            EXPECT_FALSE(c.inflate);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}

// The limit is on the inflated size and is inclusive: 1048576 bytes pass with a limit of 1048576
// and are refused with 1048575, the number the error text then shows.
TEST(SvgaReader, InflatingStopsAtTheLimit) {
    // A kilobyte of deflate data that announces a megabyte.
    const std::string huge(1 << 20, '\0');
    const std::string file = TestSupport::CompressMovieBytes(huge, 9);
    // Guards the premise of the test: the input has to be tiny beside its output, so that a limit
    // on the file's size could not be what stops it.
    ASSERT_LT(file.size(), 2048u);
    EXPECT_EQ(InflateMovie(AsBytes(file), huge.size()).size(), huge.size());
    try {
        (void)InflateMovie(AsBytes(file), huge.size() - 1);
        FAIL() << "inflated past the limit";
    } catch (const InflateError& e) {
        EXPECT_NE(std::string(e.what()).find("past the limit of 1048575 bytes"), std::string::npos) << e.what();
    }
    std::istringstream stream(file);
    // The stream overload has to honour the limit too, here far below the real size.
    EXPECT_THROW((void)InflateMovie(stream, 4096), InflateError);
}

// The limit bounds how many objects a small file can make the parser build. The outer movie
// message is not counted: 1000 bare sprite fields are accepted with a limit of 1000.
TEST(SvgaReader, ParsingStopsAtTheRecordLimit) {
    // Each wire holds exactly `limit` records (message objects a parse makes), and one more.
    constexpr std::size_t limit = 1000;
    auto repeat = [](const std::string& field, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += field;
        return s;
    };
    // The wire is a function of the record count, so one builder gives both the accepted and the
    // refused input.
    struct Case {
        const char* name;
        std::function<std::string(std::size_t)> wire;
    };
    // Enclosing records count as well, hence the subtractions. For n = 1000 the frame case is 1
    // sprite + 999 frames, and the shape case is 1 sprite + 1 frame + 998 shapes. Image entries
    // count one by one although they share a single key, and so do unknown fields, including field
    // 4 sent as a varint instead of a message.
    const Case cases[] = {
        {"sprites", [&](std::size_t n) { return repeat(BytesField(4, ""), n); }},
        {"empty frame records", [&](std::size_t n) { return BytesField(4, repeat(BytesField(2, ""), n - 1)); }},
        {"shapes", [&](std::size_t n) { return BytesField(4, BytesField(2, repeat(BytesField(5, ""), n - 2))); }},
        {"image entries", [&](std::size_t n) { return repeat(BytesField(3, BytesField(1, "k")), n); }},
        {"unknown fields", [&](std::size_t n) { return repeat(VarintField(99, 1), n); }},
        {"a sprite field of the wrong wire type", [&](std::size_t n) { return repeat(VarintField(4, 1), n); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string atLimit = c.wire(limit), past = c.wire(limit + 1);
        EXPECT_NO_THROW((void)ParseMovie(AsBytes(atLimit), limit));
        try {
            (void)ParseMovie(AsBytes(past), limit);
            ADD_FAILURE() << "parsed past the limit";
        } catch (const ParseError& e) {
            EXPECT_NE(
                std::string(e.what()).find("SVGA parse failed: the movie holds more than the limit of 1000 records"),
                std::string::npos)
                << e.what();
        }
        // The whole read takes the same limit beside the inflate limit.
        EXPECT_THROW((void)ReadMovie(AsBytes(TestSupport::CompressMovieBytes(past)), DefaultInflateLimit, limit),
                     ParseError);
        // The same bytes read without trouble under the default record limit, which shows that the
        // limit, not malformed data, caused the refusal above.
        EXPECT_NO_THROW((void)ReadMovie(AsBytes(TestSupport::CompressMovieBytes(past))));
    }
}

// The parsed map has a hash order, so the order of keys in the file is lost once the message is
// built. ImageKeysInReadOrder therefore works on the serialized bytes.
TEST(SvgaReader, ImageKeysComeInTheOrderTheFileGives) {
    auto entry = [](const std::string& key, const std::string& value) {
        return BytesField(3, BytesField(1, key) + BytesField(2, value));
    };
    // Five image entries with an unknown field and a sprite among them, which the key scan has to
    // step over. The last entry carries only a value, so its key takes the protobuf default, an
    // empty string.
    const std::string wire = VarintField(99, 5) + entry("z", "1") + BytesField(4, BytesField(1, "z")) +
                             entry("a", "2") + entry("m", "3") + entry("a", "4") + BytesField(3, BytesField(2, "5"));
    EXPECT_EQ(ImageKeysInReadOrder(AsBytes(wire)), (std::vector<std::string>{"z", "a", "m", ""}));
    // A key read again keeps its first place and takes the later value, as the parse does.
    const MovieEntity movie = ParseMovie(AsBytes(wire));
    EXPECT_EQ(movie.images().at("a"), "4");
    // Five entries leave four keys, because "a" comes twice.
    EXPECT_EQ(movie.images().size(), 4u);
}

// The reader positions the stream itself. Here it has been moved to byte 7, and continuing from
// there would start in the middle of the data.
TEST(SvgaReader, StreamIsReadFromByteTwoWhereverItStands) {
    const MovieEntity movie = SmallMovie();
    std::istringstream stream(TestSupport::WriteMovieFile(movie));
    stream.seekg(7);
    EXPECT_TRUE(Equals(ParseMovie(InflateMovie(stream)), movie));

    // A single byte is less than the two-byte header, and this has to surface as an InflateError
    // like other cut-off input.
    std::istringstream shortStream("x");
    EXPECT_THROW((void)InflateMovie(shortStream), InflateError);
}

TEST(SvgaReader, AbsentFieldsReadAsAbsentOrZero) {
    MovieEntity movie;
    movie.set_version("2.0");
    auto* sprite = TestSupport::AddSprite(movie, "k");
    TestSupport::AddFrame(sprite, 0, nullptr);
    const std::string file = TestSupport::WriteMovieFile(movie);
    MovieEntity read = ReadMovie(AsBytes(file));
    // Presence and value are separate questions: params() on a movie without params returns the
    // default instance, so its frame count reads 0 and cannot be told from a stored 0. Code that
    // cares has to ask has_params().
    EXPECT_FALSE(read.has_params());
    EXPECT_EQ(read.params().frames(), 0);
    ASSERT_EQ(read.sprites_size(), 1);
    ASSERT_EQ(read.sprites(0).frames_size(), 1);
    // A missing transform is likewise told only by has_transform(); reading it anyway would give a
    // default message with all six numbers at 0, not the identity.
    EXPECT_FALSE(read.sprites(0).frames(0).has_transform());
    EXPECT_EQ(read.sprites(0).frames(0).alpha(), 0.0f);
    // The frame at alpha 0 is written as an empty record: no scalar at its default goes out.
    EXPECT_EQ(read.sprites(0).frames(0).ByteSizeLong(), 0u);
}

// Occurrences combine by field kind: scalars take the last value, submessages merge field by
// field, repeated fields are appended, and map entries replace earlier ones with the same key.
TEST(SvgaParse, RepeatedOccurrencesFollowTheProtobufRules) {
    MovieEntity first, second;
    (*first.mutable_images())["k"] = "old";
    (*first.mutable_images())["only-first"] = "1";
    (*second.mutable_images())["k"] = "new";
    first.mutable_params()->set_viewboxwidth(300);
    first.mutable_params()->set_fps(30);
    second.mutable_params()->set_viewboxheight(200);
    second.mutable_params()->set_fps(25);
    TestSupport::AddSprite(first, "s1");
    TestSupport::AddSprite(second, "s2");
    // Two messages written one after the other read as one message holding both.
    auto read = Parsed<MovieEntity>(first.SerializeAsString() + second.SerializeAsString());
    EXPECT_EQ(read.images().at("k"), "new");
    EXPECT_EQ(read.images().at("only-first"), "1");
    // The second params record does not replace the first. The width 300 survives from the first,
    // the height 200 comes from the second, and fps, set in both, goes from 30 to 25.
    EXPECT_EQ(read.params().viewboxwidth(), 300);
    EXPECT_EQ(read.params().viewboxheight(), 200);
    EXPECT_EQ(read.params().fps(), 25);
    ASSERT_EQ(read.sprites_size(), 2);
    EXPECT_EQ(read.sprites(1).imagekey(), "s2");
}

TEST(SvgaParse, OneofTakesTheLastKindAndMergesTheSameKind) {
    ShapeEntity rect, rect2, path;
    rect.mutable_rect()->set_x(1);
    rect2.mutable_rect()->set_y(2);
    path.mutable_shape()->set_d("M0 0L1 1");

    // Reading a different member of the oneof clears the one held before, so the rect and its x
    // are gone.
    auto replaced = Parsed<ShapeEntity>(rect.SerializeAsString() + path.SerializeAsString());
    EXPECT_EQ(replaced.args_case(), ShapeEntity::kShape);
    EXPECT_FALSE(replaced.has_rect());
    EXPECT_EQ(replaced.shape().d(), "M0 0L1 1");

    // Reading the same member again merges into it: x = 1 from the first record stays when the
    // second brings only y = 2.
    auto merged = Parsed<ShapeEntity>(rect.SerializeAsString() + rect2.SerializeAsString());
    EXPECT_EQ(merged.args_case(), ShapeEntity::kRect);
    EXPECT_EQ(merged.rect().x(), 1);
    EXPECT_EQ(merged.rect().y(), 2);
}

TEST(SvgaParse, UnknownFieldsAndEnumNumbersAreWrittenBack) {
    // The known field stands first and the unknown ones follow in ascending order. The byte
    // comparison below depends on this, since serializing writes the known fields before the
    // unknown ones it kept.
    const std::string wire = VarintField(1, 7) + VarintField(99, 12345) + BytesField(100, "opaque");
    auto shape = Parsed<ShapeEntity>(wire);
    EXPECT_EQ(static_cast<int>(shape.type()), 7);
    // Only fields 99 and 100 are counted. The enum number 7 is held in the type field itself and
    // not set aside as unknown.
    EXPECT_EQ(shape.GetReflection()->GetUnknownFields(shape).field_count(), 2);
    EXPECT_EQ(shape.SerializeAsString(), wire);
    EXPECT_TRUE(Equals(Parsed<ShapeEntity>(shape.SerializeAsString()), shape));
    EXPECT_FALSE(Equals(Parsed<ShapeEntity>(VarintField(1, 7)), shape));
}

// Equality here is stricter than comparing floats and looser than comparing serialized bytes:
// float bits and unknown fields count, but the order of map entries does not. Hash has to agree
// with it, or equal messages would be lost in hashed containers.
TEST(SvgaEquality, EqualsAndHashTellValuesApart) {
    auto frame = [](float alpha) {
        FrameEntity f;
        f.set_alpha(alpha);
        return f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MovieEntity mapAB, mapBA;
    (*mapAB.mutable_images())["a"] = "1";
    (*mapAB.mutable_images())["b"] = "2";
    // Parsed from hand-made wire so that "b" is read before "a", the reverse of how mapAB was
    // filled.
    mapBA = Parsed<MovieEntity>(BytesField(3, BytesField(1, "b") + BytesField(2, "2")) +
                                BytesField(3, BytesField(1, "a") + BytesField(2, "1")));
    MovieEntity mapOther = mapAB;
    (*mapOther.mutable_images())["b"] = "3";
    SpriteEntity ab, ba;
    *ab.add_frames() = frame(0.25f);
    *ab.add_frames() = frame(0.5f);
    *ba.add_frames() = frame(0.5f);
    *ba.add_frames() = frame(0.25f);
    ShapeEntity none, emptyRect, emptyEllipse;
    // Calling the mutable accessor is enough to select the oneof member, even though nothing is
    // set in it. That makes this message differ from one with no member chosen.
    emptyRect.mutable_rect();
    emptyEllipse.mutable_ellipse();
    Layout emptyLayout;
    ShapeEntity::RectArgs emptyRectArgs;
    // Field 50 is not part of Layout, so the parse keeps it as an unknown field and the message
    // has no known field set.
    const auto withUnknown = Parsed<Layout>(VarintField(50, 1));
    const auto withOtherUnknown = Parsed<Layout>(VarintField(50, 2));
    const auto unknownXY = Parsed<Layout>(VarintField(50, 1) + VarintField(51, 1));
    const auto unknownYX = Parsed<Layout>(VarintField(51, 1) + VarintField(50, 1));
    MovieEntity full = SmallMovie();
    MovieEntity fullChanged = full;
    // Changes the alpha from 0.5 to 0.75 three levels down, to show that the comparison and the
    // hash reach nested repeated messages.
    fullChanged.mutable_sprites(0)->mutable_frames(1)->set_alpha(0.75f);

    // Holds references, because Message is abstract and the cases mix several message types. The
    // named messages must outlive the table; the temporary copy in the deep copy case lives as
    // long as the array, since brace initialization binds it directly.
    struct Case {
        const char* name;
        const google::protobuf::Message& a;
        const google::protobuf::Message& b;
        bool equal;
    };
    // Values on which == and a bit comparison disagree: 0.0f == -0.0f is true though the sign bits
    // differ, and a NaN is unequal to itself though its bits match.
    const FrameEntity zero = frame(0.0f), minusZero = frame(-0.0f), nan1 = frame(nan), nan2 = frame(nan);
    const Case cases[] = {
        {"0 and -0 differ by bits", zero, minusZero, false},
        {"the same NaN", nan1, nan2, true},
        {"map entries in another order", mapAB, mapBA, true},
        {"a map value differs", mapAB, mapOther, false},
        {"repeated elements in another order", ab, ba, false},
        {"an empty oneof member against none", emptyRect, none, false},
        {"two empty members of other kinds", emptyRect, emptyEllipse, false},
        {"another message kind", emptyLayout, emptyRectArgs, false},
        {"unknown fields against none", withUnknown, emptyLayout, false},
        {"unknown fields of other values", withUnknown, withOtherUnknown, false},
        {"unknown fields of other numbers in another order", unknownXY, unknownYX, true},
        {"a deep copy", full, MovieEntity(full), true},
        {"one alpha deep down", full, fullChanged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Equals(c.a, c.b), c.equal);
        // Both directions, because a comparison that walks only the left side's fields would miss
        // what only the right side has.
        EXPECT_EQ(Equals(c.b, c.a), c.equal);
        // Only equal pairs are held to equal hashes; unequal values may collide in general.
        if (c.equal) {
            EXPECT_EQ(Hash(c.a), Hash(c.b));
        }
    }
    // For these two pairs the hashes are required to differ, which pins that a deeply nested
    // scalar and the choice of an empty oneof member both enter the hash.
    EXPECT_NE(Hash(full), Hash(fullChanged));
    EXPECT_NE(Hash(emptyRect), Hash(none));
}

TEST(SvgaEquality, ToStringIsTheJsonText) {
    MovieEntity movie;
    movie.set_version("2.0");
    movie.mutable_params()->set_viewboxwidth(300);
    // Exact text: no spaces, field names in the schema's spelling, whole floats without a decimal
    // point. Fields left unset do not appear, so params shows only its width.
    EXPECT_EQ(ToString(movie), R"({"version":"2.0","params":{"viewBoxWidth":300}})");
    EXPECT_EQ(ToString(MovieEntity()), "{}");
}
