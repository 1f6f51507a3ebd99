// The parsed form of the rules, shared by their reader (rules_parser.cpp) and their evaluation
// (rules.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/db/rules.h"

namespace lapdash::server::db {

// A condition's value: the rules know nulls, booleans, strings and the signed-in user.
struct RuleValue {
  enum class Kind { Null, Bool, String, Auth };
  Kind kind = Kind::Null;
  bool flag = false;
  std::string text;
};

struct RuleExpr {
  enum class Op { Constant, Auth, AuthUid, Admin, Variable, Not, And, Or, Equal, NotEqual };
  Op op = Op::Constant;
  RuleValue constant;    // Constant
  std::string variable;  // Variable: its name without '$'
  std::unique_ptr<RuleExpr> left, right;
};

struct RuleConstraint {
  enum class Kind { Integer, Number, String, Boolean, Object, Children };
  Kind kind = Kind::Integer;
  bool ranged = false;  // Integer, Number: a range was given; String: a length bound was given
  std::int64_t minInt = 0, maxInt = 0;
  double minNumber = 0, maxNumber = 0;
  std::int64_t maxLength = 0;         // in characters
  std::vector<std::string> children;  // Children: the only keys allowed
};

struct Rules::Node {
  std::map<std::string, std::unique_ptr<Node>> children;  // literal keys
  std::string variable;                                   // the $variable child's name
  std::unique_ptr<Node> variableChild;
  std::unique_ptr<RuleExpr> read, write;
  std::vector<RuleConstraint> validate;
  bool validates = false;    // validate rules here or anywhere below
  bool hasValidate = false;  // a validate line here (even an empty list)
};

}  // namespace lapdash::server::db
