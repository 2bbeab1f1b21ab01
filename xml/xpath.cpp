// xml/xpath.cpp: XPath evaluation with compiled queries kept for reuse.
#include "xml/xpath.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// What an expression needs: Steps, when it is a plain child path that the
// walk below answers, else the compiled query, null when it does not parse
// or select nodes.
struct CompiledExpression {
  std::vector<std::string> Steps;
  std::unique_ptr<pugi::xpath_query> Query;
};

bool IsAsciiNameByte(char c, bool First) {
  const bool Letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return Letter || (!First && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
}

bool IsAsciiName(const std::string& Step) {
  if (Step.empty()) return false;
  for (size_t i = 0; i < Step.size(); ++i) {
    if (!IsAsciiNameByte(Step[i], i == 0)) return false;
  }
  return true;
}

// "/" and then steps joined by "/": each an ASCII name or "*", the last one
// also "text()". Other expressions go to the XPath engine.
bool ParseChildPath(const std::string& Expression, std::vector<std::string>& Steps) {
  if (Expression.size() < 2 || Expression[0] != '/') return false;
  for (size_t Start = 1;;) {
    const size_t End = Expression.find('/', Start);
    const bool Last = End == std::string::npos;
    std::string Step = Expression.substr(Start, Last ? std::string::npos : End - Start);
    if (!IsAsciiName(Step) && Step != "*" && !(Last && Step == "text()")) return false;
    Steps.push_back(std::move(Step));
    if (Last) return true;
    Start = End + 1;
  }
}

// Expressions are compiled once: the fixed paths are evaluated for every
// document. Expressions built from input data are few per document; the
// cache is emptied when it grows large so that input cannot make it grow
// without bound. Each thread has a cache of its own, so queries may run on
// any thread.
const CompiledExpression& Compiled(const std::string& Expression) {
  thread_local std::unordered_map<std::string, CompiledExpression> Cache;
  constexpr size_t CacheLimit = 256;
  auto Found = Cache.find(Expression);
  if (Found != Cache.end()) return Found->second;
  if (Cache.size() >= CacheLimit) Cache.clear();
  CompiledExpression Entry;
  if (!ParseChildPath(Expression, Entry.Steps)) {
    Entry.Steps.clear();
    try {
      Entry.Query = std::make_unique<pugi::xpath_query>(Expression.c_str());
      if (Entry.Query->return_type() != pugi::xpath_type_node_set) Entry.Query.reset();
    } catch (const std::exception&) {
      Entry.Query.reset();
    }
  }
  return Cache.emplace(Expression, std::move(Entry)).first->second;
}

// The children of From that step Step selects, or, before the last step,
// what the later steps select below each of them; in document order.
void WalkChildPath(const pugi::xml_node& From, const std::vector<std::string>& Steps, size_t Step,
                   std::vector<pugi::xpath_node>& Found) {
  const std::string& Test = Steps[Step];
  const bool Last = Step + 1 == Steps.size();
  for (pugi::xml_node Child = From.first_child(); Child; Child = Child.next_sibling()) {
    const pugi::xml_node_type Type = Child.type();
    const bool Selected = Test == "text()" ? Type == pugi::node_pcdata || Type == pugi::node_cdata
                                           : Type == pugi::node_element && (Test == "*" || Test == Child.name());
    if (!Selected) continue;
    if (Last) {
      Found.emplace_back(Child);
    } else {
      WalkChildPath(Child, Steps, Step + 1, Found);
    }
  }
}

pugi::xpath_node_set Evaluate(const pugi::xpath_query& Query, const pugi::xml_node& Source) {
  try {
    pugi::xpath_node_set Nodes = Query.evaluate_node_set(Source);
    Nodes.sort();
    return Nodes;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

pugi::xpath_node_set SelectNodes(const pugi::xml_node& Source, const std::string& Expression) {
  const CompiledExpression& Entry = Compiled(Expression);
  if (!Source) return {};
  if (!Entry.Steps.empty()) {
    std::vector<pugi::xpath_node> Found;
    WalkChildPath(Source.root(), Entry.Steps, 0, Found);
    return pugi::xpath_node_set(Found.data(), Found.data() + Found.size(), pugi::xpath_node_set::type_sorted);
  }
  return Entry.Query ? Evaluate(*Entry.Query, Source) : pugi::xpath_node_set();
}

pugi::xpath_node_set SelectNodesWithEngine(const pugi::xml_node& Source, const std::string& Expression) {
  if (!Source || !IsValidXPath(Expression)) return {};
  const pugi::xpath_query Query(Expression.c_str());
  if (Query.return_type() != pugi::xpath_type_node_set) return {};
  return Evaluate(Query, Source);
}

std::string SelectString(const pugi::xml_node& Source, const std::string& Expression) {
  const pugi::xpath_node_set Nodes = SelectNodes(Source, Expression);
  if (Nodes.empty()) return {};
  const pugi::xpath_node& First = Nodes.first();
  if (First.attribute()) return First.attribute().value();
  if (First.node().type() == pugi::node_pcdata || First.node().type() == pugi::node_cdata) {
    return First.node().value();
  }
  return First.node().child_value();
}

bool IsValidXPath(const std::string& Expression) {
  try {
    pugi::xpath_query Query(Expression.c_str());
    return static_cast<bool>(Query);
  } catch (const std::exception&) {
    return false;
  }
}

pugi::xml_node SelectFirstNode(const pugi::xml_node& Source, const std::string& Expression) {
  const pugi::xpath_node_set Nodes = SelectNodes(Source, Expression);
  return Nodes.empty() ? pugi::xml_node() : Nodes.first().node();
}
