/*
 * Decides whether a caller may read or write a path, and whether data meets the validate rules, by
 * walking the parsed rule tree. An access check goes down from the root, collecting $variable
 * bindings, and stops at the first condition that is true. Validation takes two calls:
 * ValidationRoot picks the place to start, then Validate needs the whole value at that place, not
 * just the part written. The tree is only read here.
 */
#include "server/db/rules.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "server/db/default_rules.h"
#include "server/db/rules_tree.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {

using Bindings = std::vector<std::pair<std::string, std::string>>;

RuleValue Evaluate(const RuleExpr& e, const Caller& caller, const Bindings& bindings) {
  using Op = RuleExpr::Op;
  RuleValue out;
  switch (e.op) {
    case Op::Constant:
      return e.constant;
    case Op::Auth:
      if (caller.kind == Caller::Kind::User) out.kind = RuleValue::Kind::Auth;
      return out;
    case Op::AuthUid:
      if (caller.kind == Caller::Kind::User) {
        out.kind = RuleValue::Kind::String;
        out.text = caller.uid;
      }
      return out;
    case Op::Admin:
      out.kind = RuleValue::Kind::Bool;
      out.flag = caller.kind == Caller::Kind::Admin;
      return out;
    case Op::Variable:
      for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
        if (it->first == e.variable) {
          out.kind = RuleValue::Kind::String;
          out.text = it->second;
          break;
        }
      }
      return out;
    case Op::Not: {
      const RuleValue v = Evaluate(*e.left, caller, bindings);
      out.kind = RuleValue::Kind::Bool;
      // A value that is not a boolean gives false here too, so negating it does not turn it into a
      // grant.
      out.flag = v.kind == RuleValue::Kind::Bool && !v.flag;
      return out;
    }
    case Op::And:
    case Op::Or: {
      const bool isAnd = e.op == Op::And;
      const RuleValue l = Evaluate(*e.left, caller, bindings);
      const bool left = l.kind == RuleValue::Kind::Bool && l.flag;
      out.kind = RuleValue::Kind::Bool;
      // The left side settles the result when it is false for And or true for Or. Otherwise the
      // right side alone is the answer.
      if (left != isAnd) {
        out.flag = left;
        return out;
      }
      const RuleValue r = Evaluate(*e.right, caller, bindings);
      out.flag = r.kind == RuleValue::Kind::Bool && r.flag;
      return out;
    }
    case Op::Equal:
    case Op::NotEqual: {
      const RuleValue l = Evaluate(*e.left, caller, bindings);
      const RuleValue r = Evaluate(*e.right, caller, bindings);
      // Different kinds are unequal, never an error: a Null auth.uid does not equal the text bound
      // to a $variable. Two Nulls are equal, and so are two Auth values, which carry nothing
      // further to compare.
      bool same = l.kind == r.kind;
      if (same && l.kind == RuleValue::Kind::Bool) same = l.flag == r.flag;
      if (same && l.kind == RuleValue::Kind::String) same = l.text == r.text;
      out.kind = RuleValue::Kind::Bool;
      out.flag = e.op == Op::Equal ? same : !same;
      return out;
    }
  }
  return out;
}

bool Holds(const std::unique_ptr<RuleExpr>& e, const Caller& caller, const Bindings& bindings) {
  if (!e) return false;
  const RuleValue v = Evaluate(*e, caller, bindings);
  return v.kind == RuleValue::Kind::Bool && v.flag;
}

// The rule node matching key below node (a literal key first, else the $variable), binding the
// variable; null when none matches.
const Rules::Node* Child(const Rules::Node& node, const std::string& key, Bindings& bindings) {
  // A literal child hides the $variable child for its key, even if it holds no rules itself; there
  // is no second try through the variable.
  const auto it = node.children.find(key);
  if (it != node.children.end()) return it->second.get();
  if (node.variableChild) {
    bindings.emplace_back(node.variable, key);
    return node.variableChild.get();
  }
  return nullptr;
}

// Whether a condition (read or write, chosen by which) holds at path or an ancestor.
template <typename Which>
bool Granted(const Rules::Node& root, const Caller& caller, const Path& path, Which which) {
  Bindings bindings;
  const Rules::Node* node = &root;
  // Tests the node before stepping down, so a path of two keys tests up to three nodes, the root
  // included. A grant covers everything below it, and no deeper rule can take it back.
  for (std::size_t i = 0;; ++i) {
    if (Holds(node->*which, caller, bindings)) return true;
    if (i == path.size()) return false;
    node = Child(*node, path[i], bindings);
    if (!node) return false;
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as one.
std::size_t Utf8Length(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    count += (c & 0xC0) != 0x80;
  return count;
}

bool Meets(const RuleConstraint& c, const json& value) {
  using Kind = RuleConstraint::Kind;
  switch (c.kind) {
    case Kind::Integer: {
      if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // Unsigned values get their own comparison because one above the int64 maximum would turn
        // negative if read as signed. With the range (-5, 10), the lower bound is met by any
        // unsigned value, and 7 passes while 11 fails.
        return !c.ranged || (c.maxInt >= 0 && v <= static_cast<std::uint64_t>(c.maxInt) &&
                             (c.minInt <= 0 || v >= static_cast<std::uint64_t>(c.minInt)));
      }
      if (!value.is_number_integer()) return false;
      const auto v = value.get<std::int64_t>();
      return !c.ranged || (v >= c.minInt && v <= c.maxInt);
    }
    case Kind::Number: {
      if (!value.is_number()) return false;
      const auto v = value.get<double>();
      return !c.ranged || (v >= c.minNumber && v <= c.maxNumber);
    }
    case Kind::String:
      return value.is_string() && (!c.ranged || Utf8Length(value.get_ref<const std::string&>()) <=
                                                    static_cast<std::size_t>(c.maxLength));
    case Kind::Boolean:
      return value.is_boolean();
    case Kind::Object:
      return value.is_object();
    case Kind::Children:
      // The list limits which keys may appear but requires none of them, so an empty object
      // passes.
      if (!value.is_object()) return false;
      for (auto it = value.begin(); it != value.end(); ++it) {
        bool listed = false;
        for (const auto& key : c.children)
          listed = listed || key == it.key();
        if (!listed) return false;
      }
      return true;
  }
  return false;
}

bool ValidateNode(const Rules::Node& node, const json& value) {
  if (value.is_null()) return true;  // nothing there: nothing to check
  for (const auto& c : node.validate) {
    if (!Meets(c, value)) return false;
  }
  if (!value.is_object()) return true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    // Constraints never refer to $variables, so the bindings are dropped.
    Bindings unused;
    const Rules::Node* child = Child(node, it.key(), unused);
    // Keys without a rule node are accepted here; only a children constraint on the parent refuses
    // them.
    if (child && child->validates && !ValidateNode(*child, *it)) return false;
  }
  return true;
}

}  // namespace

Rules::Rules() = default;
Rules::~Rules() = default;

std::unique_ptr<Rules> Rules::Default() {
  std::string error;
  auto rules = Parse(DefaultRulesText(), "default.rules", error);
  // The built-in text is tested; failing here is a build fault.
  if (!rules) throw std::logic_error("the built-in rules do not parse: " + error);
  return rules;
}

bool Rules::CanRead(const Caller& caller, const Path& path) const {
  return Granted(*root_, caller, path, &Node::read);
}

bool Rules::CanWrite(const Caller& caller, const Path& path) const {
  return Granted(*root_, caller, path, &Node::write);
}

bool Rules::ValidationRoot(const Path& path, Path& root) const {
  Bindings unused;
  const Node* node = root_.get();
  // With a validate rule only at a/b, a write at a/b/c starts at a/b, a write at a starts at a
  // itself, and a write at a/x finds nothing to check. When the result is false, root is left
  // untouched.
  for (std::size_t i = 0;; ++i) {
    if (node->hasValidate || (i == path.size() && node->validates)) {
      root.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    if (i == path.size() || !node->validates) return false;
    node = Child(*node, path[i], unused);
    if (!node) return false;
  }
}

bool Rules::Validate(const Path& root, const json& stored) const {
  Bindings unused;
  const Node* node = root_.get();
  for (const auto& key : root) {
    node = Child(*node, key, unused);
    if (!node) return true;
  }
  return ValidateNode(*node, stored);
}

}  // namespace lapdash::server::db
