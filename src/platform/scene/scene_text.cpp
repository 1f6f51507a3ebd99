#include "platform/scene/scene_text.h"

#include <cstdint>

#include "platform/json/json_file.h"

namespace lapdash {

namespace {

using Json = nlohmann::json;

// Follows the JSON events of a scene file. The known levels of the format (the top object, the
// objects list, entries, components, fields, overrides) are taken apart as they stream by; any
// other value is built as JSON where it belongs (a field value, a position, a bad element kept
// for its error line).
class SceneTextHandler : public JsonSaxReader {
 public:
  explicit SceneTextHandler(RawSceneText& out) : out_(out) { stack_.emplace_back(Level::Root); }

  bool null() override { return Value(Json(nullptr)); }
  bool boolean(bool value) override { return Value(Json(value)); }
  bool number_integer(number_integer_t value) override { return Value(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Value(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Value(Json(value)); }
  bool string(string_t& value) override { return Value(Json(std::move(value))); }
  bool binary(binary_t&) override { return true; }  // JSON text has no binary values
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    stack_.back().key = std::move(name);
    return true;
  }

 private:
  // Where a frame is: a known level of the format, or inside a value being built.
  enum class Level : std::uint8_t {
    Root,
    Top,
    Objects,
    Entry,
    Components,
    Component,
    Fields,
    Overrides,
    OverrideKind,
    Value,
  };
  struct Frame {
    explicit Frame(Level at, Json* building = nullptr) : level(at), node(building) {}
    Level level;
    Json* node;       // for Value: the object or list being built
    std::string key;  // the last key read in this frame's object
  };

  bool Value(Json value) {
    Frame& top = stack_.back();
    if (top.level == Level::Value) {
      Put(top, std::move(value));
    } else {
      *Slot(top) = std::move(value);
    }
    return true;
  }

  bool Open(bool isObject) {
    // The frames below the top are the open objects and lists, plus the root frame.
    if (stack_.size() > static_cast<std::size_t>(kMaxJsonDepth)) {
      tooDeep = true;
      return false;
    }
    Frame& top = stack_.back();
    if (top.level == Level::Value) {
      Json* child = Put(top, isObject ? Json::object() : Json::array());
      stack_.emplace_back(Level::Value, child);
      return true;
    }
    if (const auto next = Descend(top, isObject)) {
      stack_.emplace_back(*next);
      return true;
    }
    Json* slot = Slot(top);
    *slot = isObject ? Json::object() : Json::array();
    stack_.emplace_back(Level::Value, slot);
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  // The known level an object or list opens at the top frame, or none when it is a value.
  std::optional<Level> Descend(const Frame& top, bool isObject) {
    switch (top.level) {
      case Level::Root:
        if (isObject) return Level::Top;
        break;
      case Level::Top:
        if (!isObject && top.key == "objects") {
          out_.hasObjects = true;
          return Level::Objects;
        }
        break;
      case Level::Objects:
        if (isObject) {
          out_.entries.emplace_back();
          return Level::Entry;
        }
        break;
      case Level::Entry:
        if (!isObject && top.key == "components") {
          Entry().hasComponents = true;
          return Level::Components;
        }
        if (isObject && top.key == "overrides") {
          Entry().hasOverrides = true;
          return Level::Overrides;
        }
        break;
      case Level::Components:
        if (isObject) {
          Entry().components.emplace_back();
          return Level::Component;
        }
        break;
      case Level::Component:
        if (isObject && top.key == "fields") return Level::Fields;
        break;
      case Level::Overrides:
        if (isObject) {
          Entry().overrides.push_back({top.key, std::nullopt, {}});
          return Level::OverrideKind;
        }
        break;
      default:
        break;
    }
    return std::nullopt;
  }

  // Where a value that starts at a known level goes.
  Json* Slot(Frame& top) {
    switch (top.level) {
      case Level::Root:
        return &out_.rootNotObject.emplace();
      case Level::Top:
        if (top.key == "objects") {
          out_.hasObjects = true;
          return &out_.objectsNotList.emplace();
        }
        out_.otherKeys.push_back(top.key);
        return &discard_;
      case Level::Objects:
        return &out_.entries.emplace_back().notAnObject.emplace();
      case Level::Entry:
        if (top.key == "components") return &Entry().componentsNotList.emplace();
        if (top.key == "overrides") return &Entry().overridesNotObject.emplace();
        return &Entry().keys.emplace_back(top.key, nullptr).second;
      case Level::Components:
        return &Entry().components.emplace_back().notAnObject.emplace();
      case Level::Component:
        if (top.key == "fields") return &Entry().components.back().fieldsNotObject.emplace();
        return &Entry().components.back().keys.emplace_back(top.key, nullptr).second;
      case Level::Fields:
        return &Entry().components.back().fields.emplace_back(top.key, nullptr).second;
      case Level::Overrides:
        Entry().overrides.push_back({top.key, std::nullopt, {}});
        return &Entry().overrides.back().notAnObject.emplace();
      case Level::OverrideKind:
        return &Entry().overrides.back().fields.emplace_back(top.key, nullptr).second;
      case Level::Value:
        break;
    }
    return &discard_;
  }

  // Adds a value to the object or list a Value frame builds; the added value's place.
  static Json* Put(Frame& frame, Json value) {
    if (frame.node->is_array()) {
      frame.node->push_back(std::move(value));
      return &frame.node->back();
    }
    Json& slot = (*frame.node)[frame.key];
    slot = std::move(value);
    return &slot;
  }

  RawEntry& Entry() { return out_.entries.back(); }

  RawSceneText& out_;
  std::vector<Frame> stack_;
  Json discard_;  // values of keys that are reported and not kept
};

}  // namespace

bool ReadRawSceneText(const std::string& path, std::string_view text, RawSceneText& out,
                      std::string& error) {
  SceneTextHandler handler(out);
  if (Json::sax_parse(text.begin(), text.end(), &handler)) return true;
  error = handler.tooDeep ? TooDeepJsonLine(path, text)
                          : MalformedJsonLine(path, text, handler.errorByte, handler.errorWhat);
  return false;
}

}  // namespace lapdash
