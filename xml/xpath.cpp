// xml/xpath.cpp: XPath evaluation with compiled queries kept for reuse.
#include "xml/xpath.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

using CompiledQuery = std::shared_ptr<const pugi::xpath_query>;

// Queries are compiled once per expression: the fixed paths are evaluated for
// every document. Expressions built from input data are few per document; the
// cache is emptied when it grows large so that input cannot make it grow
// without bound. A null pointer stands for an expression that does not parse;
// memory running out is no property of the expression, so it is thrown on and
// nothing is cached. One cache serves every thread; a query handed out stays
// alive while it is used, whatever the cache does meanwhile. The cache is
// never destroyed, so that no thread or exit has to register its destruction,
// which could fail for want of memory.
CompiledQuery Compiled(const std::string& Expression) {
  static std::mutex* const Guard = new std::mutex;
  static auto* const Cache = new std::unordered_map<std::string, CompiledQuery>;
  constexpr size_t CacheLimit = 256;
  const std::lock_guard<std::mutex> Lock(*Guard);
  auto Found = Cache->find(Expression);
  if (Found != Cache->end()) return Found->second;
  if (Cache->size() >= CacheLimit) Cache->clear();
  CompiledQuery Query;
  try {
    auto Made = std::make_shared<pugi::xpath_query>(Expression.c_str());
    if (Made->return_type() == pugi::xpath_type_node_set) Query = std::move(Made);
  } catch (const pugi::xpath_exception&) {
  }
  return Cache->emplace(Expression, std::move(Query)).first->second;
}

}  // namespace

pugi::xpath_node_set SelectNodes(const pugi::xml_node& Source, const std::string& Expression) {
  const CompiledQuery Query = Compiled(Expression);
  if (!Source || !Query) return {};
  try {
    pugi::xpath_node_set Nodes = Query->evaluate_node_set(Source);
    Nodes.sort();
    return Nodes;
  } catch (const pugi::xpath_exception&) {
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
  } catch (const pugi::xpath_exception&) {
    return false;
  }
}

pugi::xml_node SelectFirstNode(const pugi::xml_node& Source, const std::string& Expression) {
  const pugi::xpath_node_set Nodes = SelectNodes(Source, Expression);
  return Nodes.empty() ? pugi::xml_node() : Nodes.first().node();
}
