#include "platform/json/json_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace lapdash {

void LineAndColumn(std::string_view text, std::size_t offset, int& line, int& column) {
  offset = std::min(offset, text.size());
  line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<int>(offset - lineStart) + 1;
}

namespace {

// Where the parser's quote of the bad token ends in its message: the message ends with the
// quote, or with "; expected " and one of the parser's token names (which quote too). The
// token itself may hold any text, "'; expected " included, so only the message's end tells.
std::size_t QuoteEnd(std::string_view message, std::size_t quoteStart) {
  static constexpr std::string_view kTokenNames[] = {"'[', '{', or a literal",
                                                     "end of input",
                                                     "'['",
                                                     "'{'",
                                                     "']'",
                                                     "'}'",
                                                     "':'",
                                                     "','",
                                                     "true literal",
                                                     "false literal",
                                                     "null literal",
                                                     "string literal",
                                                     "number literal",
                                                     "<parse error>",
                                                     "<uninitialized>",
                                                     "unknown token"};
  for (std::string_view name : kTokenNames) {
    const std::size_t suffix = std::string_view("'; expected ").size() + name.size();
    if (message.size() >= quoteStart + suffix &&
        message.substr(message.size() - suffix, suffix - name.size()) == "'; expected " &&
        message.ends_with(name)) {
      return message.size() - suffix;
    }
  }
  return message.empty() ? 0 : message.size() - 1;
}

// The position and reason of a parse error of the JSON parser: byte is its count of bytes read
// (the bad one included), what its message.
JsonParseFailure FailureAt(std::string_view text, std::size_t byte, std::string_view what) {
  // Point at the byte the parser stopped on. Its message starts with a prefix and its own line
  // count (which counts a line break it stopped on as the next line); the file position
  // replaces both.
  JsonParseFailure failure;
  LineAndColumn(text, byte > 0 ? byte - 1 : 0, failure.line, failure.column);
  std::string_view message = what;
  const std::size_t columnAt = message.find(", column ");
  if (columnAt != std::string_view::npos) {
    const std::size_t colon = message.find(": ", columnAt);
    if (colon != std::string_view::npos) message = message.substr(colon + 2);
  }
  // Errors other than syntax errors (a number out of range) carry only the library's tag.
  if (message.starts_with("[json.exception.")) {
    const std::size_t end = message.find("] ");
    if (end != std::string_view::npos) message = message.substr(end + 2);
  }
  failure.message = message;
  // The parser quotes what it read of the bad token, from wherever the token began: keep its
  // end, where the fault is.
  const std::string_view quote = "last read: '";
  const std::size_t quoted = failure.message.find(quote);
  const std::size_t close = QuoteEnd(failure.message, quoted + quote.size());
  if (quoted != std::string::npos && close > quoted + quote.size() &&
      failure.message[close] == '\'') {
    const std::size_t from = quoted + quote.size();
    if (close - from > kJsonExcerptChars) {
      std::size_t keep = close - kJsonExcerptChars;
      // Not inside one of the parser's "<U+000A>" escapes of control characters.
      const std::size_t escape = failure.message.rfind("<U+", keep);
      if (escape != std::string::npos && escape >= from && escape + 8 > keep) keep = escape + 8;
      while (keep < close && (static_cast<unsigned char>(failure.message[keep]) & 0xC0) == 0x80)
        ++keep;
      failure.message.replace(from, keep - from, "...");
    }
  }
  return failure;
}

std::string FailureLine(const std::string& path, const JsonParseFailure& failure) {
  return path + ":" + std::to_string(failure.line) + ":" + std::to_string(failure.column) +
         ": malformed JSON: " + failure.message;
}

// Where text first nests deeper than kMaxJsonDepth.
JsonParseFailure TooDeepAt(std::string_view text) {
  // The parser has already found the text well-formed up to the bracket that nests too deep,
  // so counting brackets outside strings finds that bracket.
  int depth = 0;
  bool inString = false;
  std::size_t at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        at = i;
        break;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  JsonParseFailure failure;
  LineAndColumn(text, at, failure.line, failure.column);
  failure.message =
      "objects and lists nest more than " + std::to_string(kMaxJsonDepth) + " levels deep";
  return failure;
}

}  // namespace

std::string MalformedJsonLine(const std::string& path, std::string_view text, std::size_t byte,
                              std::string_view what) {
  return FailureLine(path, FailureAt(text, byte, what));
}

std::string TooDeepJsonLine(const std::string& path, std::string_view text) {
  return FailureLine(path, TooDeepAt(text));
}

namespace {

using Json = nlohmann::json;

// Builds the document as the library's own builder does, refusing nesting deeper than
// kMaxJsonDepth and keeping the parser's error instead of throwing it.
class BoundedDomBuilder : public JsonSaxReader {
 public:
  explicit BoundedDomBuilder(Json& out) : dom_(out, false) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool value) override { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) override { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) override {
    return dom_.number_float(value, text);
  }
  bool string(string_t& value) override { return dom_.string(value); }
  bool binary(binary_t& value) override { return dom_.binary(value); }
  bool start_object(std::size_t size) override { return Deeper() && dom_.start_object(size); }
  bool key(string_t& name) override { return dom_.key(name); }
  bool end_object() override {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) override { return Deeper() && dom_.start_array(size); }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }

 private:
  bool Deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int depth_ = 0;
};

// Appends a text as a JSON string of at most about limit characters of it.
void AppendExcerptString(std::string_view text, std::size_t limit, std::string& out) {
  out += Json(std::string(text.substr(0, limit + 1)))
             .dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends value as compact JSON until out passes limit. Each level adds a bracket to out, so
// the recursion is at most limit deep whatever the value.
void AppendExcerpt(const Json& value, std::size_t limit, std::string& out) {
  if (out.size() > limit) return;
  if (value.is_object() || value.is_array()) {
    const bool object = value.is_object();
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (out.size() > limit) return;
      if (!first) out += ',';
      first = false;
      if (object) {
        AppendExcerptString(it.key(), limit, out);
        out += ':';
      }
      AppendExcerpt(it.value(), limit, out);
    }
    out += object ? '}' : ']';
  } else if (value.is_string()) {
    AppendExcerptString(value.get_ref<const std::string&>(), limit, out);
  } else {
    out += value.dump();
  }
}

}  // namespace

std::string ShortText(std::string_view text, std::size_t limit) {
  std::size_t cut = text.size();
  if (cut > limit) {
    // Cut at a character boundary, so that the line stays valid UTF-8.
    cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
  }
  // Control characters (a line break in a name) are shown as escapes: the line stays one line.
  std::string out;
  out.reserve(cut + 3);
  for (const char c : text.substr(0, cut)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  if (cut < text.size()) out += "...";
  return out;
}

std::string JsonExcerpt(const nlohmann::json& value, std::size_t limit) {
  std::string out;
  AppendExcerpt(value, limit, out);
  return ShortText(out, limit);
}

bool ParseJson(std::string_view text, nlohmann::json& out, JsonParseFailure& failure) {
  Json doc;
  BoundedDomBuilder builder(doc);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    failure =
        builder.tooDeep ? TooDeepAt(text) : FailureAt(text, builder.errorByte, builder.errorWhat);
    return false;
  }
  out = std::move(doc);
  return true;
}

bool ParseJsonText(const std::string& path, std::string_view text, nlohmann::json& out,
                   std::string& error) {
  JsonParseFailure failure;
  if (ParseJson(text, out, failure)) return true;
  error = FailureLine(path, failure);
  return false;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = path + ": cannot read the file (no such file)";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    error = path + ": cannot read the file (it is a folder)";
    return false;
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = path + ": cannot read the file (it cannot be opened)";
    return false;
  }
  // One read of the whole file: scene files run to megabytes.
  text.assign(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) {
    error = path + ": cannot read the file (read error)";
    return false;
  }
  return true;
}

bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error) {
  std::string text;
  return ReadTextFile(path, text, error) && ParseJsonText(path, text, out, error);
}

}  // namespace lapdash
