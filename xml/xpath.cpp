// xml/xpath.cpp: XPath evaluation with compiled queries kept for reuse.
#include "xml/xpath.h"

#include <memory>
#include <unordered_map>

namespace {

// Queries are compiled once per expression: the fixed paths are evaluated for
// every document. Expressions built from input data are few per document; the
// cache is emptied when it grows large so that input cannot make it grow
// without bound. A null pointer stands for an expression that does not parse.
// Each thread has a cache of its own, so queries may run on any thread.
const pugi::xpath_query* CompiledQuery(const std::string& Expression) {
  thread_local std::unordered_map<std::string, std::unique_ptr<pugi::xpath_query>> Cache;
  constexpr size_t CacheLimit = 256;
  auto Found = Cache.find(Expression);
  if (Found != Cache.end()) return Found->second.get();
  if (Cache.size() >= CacheLimit) Cache.clear();
  std::unique_ptr<pugi::xpath_query> Query;
  try {
    Query = std::make_unique<pugi::xpath_query>(Expression.c_str());
    if (Query->return_type() != pugi::xpath_type_node_set) Query.reset();
  } catch (const std::exception&) {
    Query.reset();
  }
  return Cache.emplace(Expression, std::move(Query)).first->second.get();
}

}  // namespace

pugi::xpath_node_set SelectNodes(const pugi::xml_node& Source, const std::string& Expression) {
  const pugi::xpath_query* Query = CompiledQuery(Expression);
  if (!Source || !Query) return {};
  try {
    pugi::xpath_node_set Nodes = Query->evaluate_node_set(Source);
    Nodes.sort();
    return Nodes;
  } catch (const std::exception&) {
    return {};
  }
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
