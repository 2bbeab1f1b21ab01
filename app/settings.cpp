// app/settings.cpp: the run settings and their defaults.
#include "app/settings.h"

std::string PartDiscriptionDir_wxS = "PartDescriptionFiles";
std::string PartDesciptionName_wxS = "part_descriptions.xml";
std::string PartDesciptionNameMerge_wxS = "part_descriptions_merge.xml";

bool dump_b = false;
bool verbose_b = false;
bool quite_b = false;

std::string FixedAggregationTime_wxS;
