// The rules reader. Grammar (whitespace and '#' comments between tokens):
//   file       := item*
//   item       := rule | node
//   node       := key ("/" key)* "{" item* "}"
//   key        := NAME | STRING | "$" NAME
//   rule       := ("read" | "write") ":" condition ";"
//               | "validate" ":" constraint ("," constraint)* ";"
//   constraint := "integer" ["(" INT "," INT ")"] | "number" ["(" NUM "," NUM ")"]
//               | "string" ["(" INT ")"] | "boolean" | "object" | "children" "(" key ("," key)* ")"
//   condition  := and ("||" and)*
//   and        := unary ("&&" unary)*
//   unary      := "!" unary | compare
//   compare    := primary [("==" | "!=") primary]
//   primary    := "true" | "false" | "null" | "auth" ["." "uid"] | "admin" | "$" NAME | STRING
//               | "(" condition ")"
// NAME is [A-Za-z0-9_-]+; STRING is double-quoted with \" and \\ escapes.
#include <charconv>
#include <cmath>
#include <set>

#include "server/db/rules_tree.h"

namespace lapdash::server::db {

namespace {

// Checked before any parsing starts.
constexpr std::size_t kMaxRulesBytes = 1024 * 1024;
// Bounds the recursion of the parser, once for nested nodes and once for parentheses and '!'
// within a condition. The error texts below repeat this number and the next one, so change them
// together.
constexpr int kMaxNesting = 64;
// A long chain such as a || b || c is parsed by a loop but builds a tree one level deeper per
// operator. This limit keeps the recursive evaluation and destruction of that tree shallow.
constexpr int kMaxOperators = 256;

// Bad carries a ready description of the problem in text. No grammar rule accepts it, so the
// parser fails on it wherever it turns up and the lexer needs no error path of its own.
struct Token {
  enum class Kind { End, Name, String, Variable, Punct, Bad };
  Kind kind = Kind::End;
  std::string text;
  int line = 1;
  int column = 1;
};

// '-' is a name character, so "-5" and "1e-5" each arrive as a single Name. Bytes outside ASCII
// are not, so keys that use them must be quoted.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Cuts the text into tokens on demand. Its whole state is a view and three positions, so the
// parser can copy it cheaply and go back to the copy. The text must outlive it.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    t.column = column_;
    // At the end this returns End, however often it is called.
    if (at_ >= text_.size()) return t;
    const char c = text_[at_];
    if (IsNameChar(c)) {
      t.kind = Token::Kind::Name;
      while (at_ < text_.size() && IsNameChar(text_[at_]))
        t.text += Take();
      return t;
    }
    if (c == '$') {
      Take();
      t.kind = Token::Kind::Variable;
      while (at_ < text_.size() && IsNameChar(text_[at_]))
        t.text += Take();
      if (t.text.empty()) t.kind = Token::Kind::Bad, t.text = "$";
      return t;
    }
    if (c == '"') {
      Take();
      t.kind = Token::Kind::String;
      for (;;) {
        // A string may not span lines, so a forgotten quote is reported near where it opened
        // instead of swallowing the rest of the file.
        if (at_ >= text_.size() || text_[at_] == '\n') {
          t.kind = Token::Kind::Bad;
          t.text = "an unterminated string";
          return t;
        }
        char d = Take();
        if (d == '"') return t;
        if (d == '\\') {
          if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\\')) {
            t.kind = Token::Kind::Bad;
            t.text = "an unknown escape in a string";
            return t;
          }
          d = Take();
        }
        t.text += d;
      }
    }
    // Pairs are tried before single characters, or "!=" would be read as '!' followed by a stray
    // '='. A lone '=', '&' or '|' matches neither list and becomes Bad.
    for (const char* two : {"==", "!=", "&&", "||"}) {
      if (text_.substr(at_, 2) == two) {
        Take();
        Take();
        t.kind = Token::Kind::Punct;
        t.text = two;
        return t;
      }
    }
    if (std::string_view("{}():;,/.!").find(c) != std::string_view::npos) {
      t.kind = Token::Kind::Punct;
      t.text = std::string(1, Take());
      return t;
    }
    // The byte is shown in hex because it may not be printable. It is not consumed, as parsing
    // ends with this token.
    t.kind = Token::Kind::Bad;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
    t.text = std::string("the byte ") + hex;
    return t;
  }

 private:
  // Every character is consumed through here, which keeps the line and column in step with at_.
  // Columns count bytes, and a tab counts as one.
  char Take() {
    const char c = text_[at_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }
  void SkipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        Take();
      } else if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n')
          Take();
      } else {
        break;
      }
    }
  }
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  int column_ = 1;
};

// What a token is, for an error line: short, printable.
std::string Describe(const Token& t) {
  auto cut = [](const std::string& s) { return s.size() > 40 ? s.substr(0, 40) + "..." : s; };
  switch (t.kind) {
    case Token::Kind::End:
      return "the end of the file";
    case Token::Kind::Name:
      return "'" + cut(t.text) + "'";
    case Token::Kind::Variable:
      return "'$" + cut(t.text) + "'";
    case Token::Kind::Punct:
      return "'" + t.text + "'";
    case Token::Kind::Bad:
      return t.text;
    case Token::Kind::String: {
      std::string printable;
      // Control and non-ASCII bytes become '?', which also hides a multi-byte character cut in
      // half at 40 bytes.
      for (unsigned char c : cut(t.text))
        printable += (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
      return "the string \"" + printable + "\"";
    }
  }
  return "?";
}

// Carries the finished error line out of the recursive parser to Rules::Parse, which catches it.
// The half-built tree is freed as the stack unwinds.
struct ParseFailure {
  std::string line;
};

// Recursive descent with one token of lookahead: token_ is the first token not yet used, and each
// method leaves it just past what it read. Nodes are filled in while reading, and conditions are
// checked for type as they are built, so evaluation never meets an operator over the wrong kind of
// operand.
class Parser {
 public:
  Parser(std::string_view text, std::string_view name) : lexer_(text), name_(name) {
    token_ = lexer_.Next();
  }

  std::unique_ptr<Rules::Node> File() {
    auto root = std::make_unique<Rules::Node>();
    while (token_.kind != Token::Kind::End)
      Item(*root, 0);
    return root;
  }

 private:
  // Reports at the current token. Use FailAt when the parser has already moved past the token at
  // fault.
  [[noreturn]] void Fail(const std::string& expected) {
    throw ParseFailure{std::string(name_) + ":" + std::to_string(token_.line) + ":" +
                       std::to_string(token_.column) + ": expected " + expected + ", found " +
                       Describe(token_)};
  }
  [[noreturn]] void FailAt(const Token& at, const std::string& what) {
    throw ParseFailure{std::string(name_) + ":" + std::to_string(at.line) + ":" +
                       std::to_string(at.column) + ": " + what};
  }
  bool IsPunct(std::string_view p) const {
    return token_.kind == Token::Kind::Punct && token_.text == p;
  }
  void Expect(std::string_view p) {
    if (!IsPunct(p)) Fail("'" + std::string(p) + "'");
    token_ = lexer_.Next();
  }

  void Item(Rules::Node& node, int depth) {
    // depth is the number of keys above this item, counting each key of an "a/b" path.
    if (depth > kMaxNesting) Fail("fewer nested nodes (at most 64)");
    if (token_.kind == Token::Kind::Name &&
        (token_.text == "read" || token_.text == "write" || token_.text == "validate")) {
      // read, write and validate are also legal keys, and only a following ':' makes them rules.
      // So the lexer is saved first and put back when no ':' follows, and `read { ... }` becomes a
      // node named read. A quoted "read" is a String and never gets here.
      Token peek = token_;
      Lexer saved = lexer_;
      token_ = lexer_.Next();
      if (IsPunct(":")) {
        token_ = lexer_.Next();
        Rule(node, peek);
        return;
      }
      lexer_ = saved;
      token_ = peek;
    }
    // Variables bound by this item's keys are visible only inside its braces; the resize at the
    // end drops them again. A failure skips that, but then the parser is discarded too.
    const std::size_t mark = scope_.size();
    Rules::Node* at = &node;
    for (;;) {
      at = Key(*at);
      if (!IsPunct("/")) break;
      token_ = lexer_.Next();
      if (++depth > kMaxNesting) Fail("fewer nested keys (at most 64)");
    }
    Expect("{");
    while (!IsPunct("}")) {
      // Without this test a missing '}' would be reported as a missing key.
      if (token_.kind == Token::Kind::End) Fail("'}'");
      Item(*at, depth + 1);
    }
    token_ = lexer_.Next();
    scope_.resize(mark);
  }

  // One key of a node's path: finds or makes the child it names.
  Rules::Node* Key(Rules::Node& parent) {
    const Token key = token_;
    if (key.kind == Token::Kind::Variable) {
      // A name bound twice on one path would make its use in a condition ambiguous. Sibling
      // branches may reuse a name, since scope_ holds only the enclosing ones.
      for (const auto& name : scope_) {
        if (name == key.text) FailAt(key, "the variable $" + key.text + " is already bound above");
      }
      // The same level may be opened again with the same variable, which adds to the existing
      // child.
      if (parent.variableChild && parent.variable != key.text) {
        FailAt(key, "a second variable ($" + key.text + " beside $" + parent.variable +
                        ") at one level");
      }
      if (!parent.variableChild) {
        parent.variable = key.text;
        parent.variableChild = std::make_unique<Rules::Node>();
      }
      token_ = lexer_.Next();
      scope_.push_back(key.text);
      return parent.variableChild.get();
    }
    if (key.kind != Token::Kind::Name && key.kind != Token::Kind::String) {
      Fail("a key, a $variable, read:, write: or validate:");
    }
    std::string why;
    if (!CheckKey(key.text, why)) FailAt(key, "bad key: " + why);
    // Naming a key again reopens its node, so `a { read: true; }` and a later `a/b { ... }` build
    // one shared a. This is why Rule must refuse a repeated rule in a node.
    auto& child = parent.children[key.text];
    if (!child) child = std::make_unique<Rules::Node>();
    token_ = lexer_.Next();
    return child.get();
  }

  void Rule(Rules::Node& node, const Token& keyword) {
    if (keyword.text == "validate") {
      if (node.hasValidate) FailAt(keyword, "a second validate: rule in one node");
      node.hasValidate = true;
      for (;;) {
        node.validate.push_back(Constraint());
        if (!IsPunct(",")) break;
        token_ = lexer_.Next();
      }
    } else {
      auto& slot = keyword.text == "read" ? node.read : node.write;
      if (slot) FailAt(keyword, "a second " + keyword.text + ": rule in one node");
      // Kept because the type check runs after the whole condition is read, when token_ is already
      // at the ';'.
      const Token start = token_;
      // The operator limit applies to each condition separately.
      exprNodes_ = 0;
      slot = Condition(0);
      // Checked ahead of Expect(";") to give a more helpful message, for instance for `a == b ==
      // c`, as comparisons do not chain.
      if (!IsPunct(";")) Fail("an operator (==, !=, &&, ||) or ';'");
      // Refuses `read: auth;`, whose value is a user and not a truth value; `read: auth != null;`
      // is accepted.
      if (!IsBoolean(*slot)) FailAt(start, "expected a condition (true or false), found a value");
    }
    Expect(";");
  }

  std::int64_t Integer() {
    std::int64_t value = 0;
    const auto& s = token_.text;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole token must be used up, so "5x" fails, and so does a number that does not fit in 64
    // bits.
    if (token_.kind != Token::Kind::Name || ec != std::errc() || end != s.data() + s.size()) {
      Fail("an integer");
    }
    token_ = lexer_.Next();
    return value;
  }

  double Number() {
    // A number is NAME ["." NAME]: "-1", "2", "0.5".
    if (token_.kind != Token::Kind::Name) Fail("a number");
    std::string text = token_.text;
    const Token start = token_;
    token_ = lexer_.Next();
    if (IsPunct(".")) {
      // '.' is not a name character, so "-0.5" arrives as "-0", "." and "5" and is joined again
      // before conversion.
      token_ = lexer_.Next();
      if (token_.kind != Token::Kind::Name) Fail("the digits of a number");
      text += "." + token_.text;
      token_ = lexer_.Next();
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", which are fine as Names, so the finite test is what
    // keeps them out of a range.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
      FailAt(start, "expected a number, found '" + text.substr(0, 40) + "'");
    }
    return value;
  }

  RuleConstraint Constraint() {
    RuleConstraint c;
    const Token word = token_;
    if (word.kind != Token::Kind::Name)
      Fail("a constraint (integer, number, string, boolean, object or children)");
    token_ = lexer_.Next();
    if (word.text == "integer") {
      c.kind = RuleConstraint::Kind::Integer;
      if (IsPunct("(")) {
        token_ = lexer_.Next();
        c.ranged = true;
        c.minInt = Integer();
        Expect(",");
        c.maxInt = Integer();
        // Equal bounds are allowed and admit exactly one value.
        if (c.minInt > c.maxInt)
          FailAt(word, "an integer range whose minimum is above its maximum");
        Expect(")");
      }
    } else if (word.text == "number") {
      c.kind = RuleConstraint::Kind::Number;
      if (IsPunct("(")) {
        token_ = lexer_.Next();
        c.ranged = true;
        c.minNumber = Number();
        Expect(",");
        c.maxNumber = Number();
        if (c.minNumber > c.maxNumber)
          FailAt(word, "a number range whose minimum is above its maximum");
        Expect(")");
      }
    } else if (word.text == "string") {
      c.kind = RuleConstraint::Kind::String;
      if (IsPunct("(")) {
        token_ = lexer_.Next();
        c.ranged = true;
        const Token at = token_;
        c.maxLength = Integer();
        // Meets casts this bound to an unsigned size, where a negative one would become a huge
        // limit.
        if (c.maxLength < 0) FailAt(at, "a negative string length");
        Expect(")");
      }
    } else if (word.text == "boolean") {
      c.kind = RuleConstraint::Kind::Boolean;
    } else if (word.text == "object") {
      c.kind = RuleConstraint::Kind::Object;
    } else if (word.text == "children") {
      c.kind = RuleConstraint::Kind::Children;
      Expect("(");
      for (;;) {
        if (token_.kind != Token::Kind::Name && token_.kind != Token::Kind::String) Fail("a key");
        std::string why;
        if (!CheckKey(token_.text, why)) FailAt(token_, "bad key: " + why);
        c.children.push_back(token_.text);
        token_ = lexer_.Next();
        if (!IsPunct(",")) break;
        token_ = lexer_.Next();
      }
      Expect(")");
    } else {
      FailAt(word,
             "expected a constraint (integer, number, string, boolean, object or children), "
             "found " +
                 Describe(word));
    }
    return c;
  }

  // Tells from the operator alone whether an expression gives a boolean. auth, auth.uid and
  // $variables do not, so they can appear only as sides of == or !=.
  static bool IsBoolean(const RuleExpr& e) {
    using Op = RuleExpr::Op;
    switch (e.op) {
      case Op::Constant:
        return e.constant.kind == RuleValue::Kind::Bool;
      case Op::Admin:
      case Op::Not:
      case Op::And:
      case Op::Or:
      case Op::Equal:
      case Op::NotEqual:
        return true;
      default:
        return false;
    }
  }

  // Makes every operator node, including Not, which has no right side. Counting here alone means
  // plain operands do not use up the limit.
  std::unique_ptr<RuleExpr> Binary(RuleExpr::Op op, std::unique_ptr<RuleExpr> left,
                                   std::unique_ptr<RuleExpr> right) {
    if (++exprNodes_ > kMaxOperators) Fail("a shorter condition (at most 256 operators)");
    auto e = std::make_unique<RuleExpr>();
    e->op = op;
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
  }

  // The methods from here down follow precedence, loosest first: ||, &&, !, then the comparisons.
  // Each loop folds to the left, so a || b || c becomes (a || b) || c.
  std::unique_ptr<RuleExpr> Condition(int depth) {
    auto left = And(depth);
    while (IsPunct("||")) {
      token_ = lexer_.Next();
      // Marks the start of the right operand, which is where a type error is reported even if the
      // left side caused it.
      const Token at = token_;
      auto right = And(depth);
      if (!IsBoolean(*left) || !IsBoolean(*right)) FailAt(at, "'||' joins conditions, not values");
      left = Binary(RuleExpr::Op::Or, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<RuleExpr> And(int depth) {
    auto left = Unary(depth);
    while (IsPunct("&&")) {
      token_ = lexer_.Next();
      const Token at = token_;
      auto right = Unary(depth);
      if (!IsBoolean(*left) || !IsBoolean(*right)) FailAt(at, "'&&' joins conditions, not values");
      left = Binary(RuleExpr::Op::And, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<RuleExpr> Unary(int depth) {
    // depth grows with each '!' and each '(', and both come back through here, so this one check
    // covers both.
    if (depth > kMaxNesting) Fail("a shorter condition (at most 64 nested operators)");
    if (IsPunct("!")) {
      token_ = lexer_.Next();
      const Token at = token_;
      // The operand is a full Unary, so '!' takes in a following comparison: `!auth == null` means
      // !(auth == null).
      auto operand = Unary(depth + 1);
      if (!IsBoolean(*operand)) FailAt(at, "'!' takes a condition, not a value");
      return Binary(RuleExpr::Op::Not, std::move(operand), nullptr);
    }
    auto left = Primary(depth);
    if (IsPunct("==") || IsPunct("!=")) {
      const auto op = IsPunct("==") ? RuleExpr::Op::Equal : RuleExpr::Op::NotEqual;
      token_ = lexer_.Next();
      left = Binary(op, std::move(left), Primary(depth));
    }
    return left;
  }

  std::unique_ptr<RuleExpr> Primary(int depth) {
    auto e = std::make_unique<RuleExpr>();
    const Token t = token_;
    if (IsPunct("(")) {
      token_ = lexer_.Next();
      e = Condition(depth + 1);
      Expect(")");
      return e;
    }
    // The node already has the op Constant, so the literal cases fill in only the constant.
    if (t.kind == Token::Kind::String) {
      e->constant.kind = RuleValue::Kind::String;
      e->constant.text = t.text;
    } else if (t.kind == Token::Kind::Variable) {
      bool bound = false;
      for (const auto& name : scope_)
        bound = bound || name == t.text;
      // Catches a misspelt variable at load time; in evaluation it would quietly be Null.
      if (!bound) FailAt(t, "the variable $" + t.text + " is not bound by a node above");
      e->op = RuleExpr::Op::Variable;
      e->variable = t.text;
    } else if (t.kind == Token::Kind::Name && (t.text == "true" || t.text == "false")) {
      e->constant.kind = RuleValue::Kind::Bool;
      e->constant.flag = t.text == "true";
    } else if (t.kind == Token::Kind::Name && t.text == "null") {
      e->constant.kind = RuleValue::Kind::Null;
    } else if (t.kind == Token::Kind::Name && t.text == "admin") {
      e->op = RuleExpr::Op::Admin;
    } else if (t.kind == Token::Kind::Name && t.text == "auth") {
      e->op = RuleExpr::Op::Auth;
      token_ = lexer_.Next();
      if (IsPunct(".")) {
        token_ = lexer_.Next();
        if (token_.kind != Token::Kind::Name || token_.text != "uid") Fail("'uid' after 'auth.'");
        e->op = RuleExpr::Op::AuthUid;
      } else {
        // token_ already stands past auth, so the shared step at the end would skip a token.
        return e;
      }
    } else {
      Fail("a condition: true, false, null, auth, auth.uid, admin, a $variable, a string or '('");
    }
    token_ = lexer_.Next();
    return e;
  }

  // The variables bound by the nodes around the item being read.
  std::vector<std::string> scope_;
  int exprNodes_ = 0;  // operators and operands of the condition being read
  Lexer lexer_;
  std::string_view name_;
  Token token_;
};

// Fills in validates from the leaves up, so that checks can skip branches without constraints.
// With a rule only at a/b, both a and the root get validates but not hasValidate.
void MarkValidates(Rules::Node& node) {
  node.validates = node.hasValidate;
  for (auto& [key, child] : node.children) {
    MarkValidates(*child);
    node.validates = node.validates || child->validates;
  }
  if (node.variableChild) {
    MarkValidates(*node.variableChild);
    node.validates = node.validates || node.variableChild->validates;
  }
}

}  // namespace

std::unique_ptr<Rules> Rules::Parse(std::string_view text, std::string_view name,
                                    std::string& error) {
  if (text.size() > kMaxRulesBytes) {
    error = std::string(name) + ": the rules file is larger than 1 MiB";
    return nullptr;
  }
  try {
    Parser parser(text, name);
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<Rules> rules(new Rules());
    rules->root_ = parser.File();
    // Has to wait for the whole file, because a later item may reopen an earlier node and add a
    // validate rule beneath it.
    MarkValidates(*rules->root_);
    return rules;
  } catch (const ParseFailure& failure) {
    // Other exceptions, such as running out of memory, pass through to the caller.
    error = failure.line;
    return nullptr;
  }
}

}  // namespace lapdash::server::db
