// A variant of the process's query creation for measuring the share of the
// agent end to end: every command's object is a stand-in from
// bench/standin_queries.cpp, made in the process without COM, answering what
// the sample agent answers. Everything else is the real process.
//
// Linked into TolvGWComms_standin.exe (bench only, never shipped) ahead of
// tolv_gateway, so this constructor replaces the one of
// gateway/com_query_factory_win.cpp.
#include "bench/standin_queries.h"
#include "gateway/com_query_factory_win.h"

ComQueryFactory::ComQueryFactory() : ProgIdQueryFactory({standin::ResolveProgId, standin::CreateInstance}) {}
