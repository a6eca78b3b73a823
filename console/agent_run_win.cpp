#include "console/agent_run_win.h"

#include "console/system_message_win.h"
#include "gateway/com_query_factory_win.h"
#include "gateway/query_interfaces.h"
#include "platform/unique_owner.h"
#include "platform/unique_owner_win.h"

namespace gwconsole {

namespace {

// Creates the query of `progId` as the process does and makes `call` on it.
template <class Query, class Call>
QueryRun RunOne(QueryFactory& factory, const WCHAR* progId, REFIID iid, const char* callName, Call call) {
  QueryRun run;
  run.m_sProgId = progId;
  run.m_sCall = callName;
  ComPtr<Query> query;
  const HRESULT created = factory.CreateQuery(progId, iid, query.Put());
  run.m_nCreateResult = static_cast<std::uint32_t>(created);
  if (FAILED(created) || !query) {
    if (SUCCEEDED(created)) run.m_nCreateResult = static_cast<std::uint32_t>(E_POINTER);
    run.m_sSystemText = SystemText(static_cast<DWORD>(run.m_nCreateResult));
    return run;
  }
  const HRESULT result = call(*query.Get());
  run.m_oCallResult = static_cast<std::uint32_t>(result);
  if (FAILED(result)) run.m_sSystemText = SystemText(static_cast<DWORD>(result));
  return run;
}

}  // namespace

std::vector<QueryRun> RunAgentQueries() {
  const ComApartment apartment(COINIT_MULTITHREADED);
  ComQueryFactory factory;
  std::vector<QueryRun> runs;
  runs.push_back(RunOne<IFindClientsQuery>(factory, kFindClientsQueryProgId, IID_IFindClientsQuery,
                                           "Execute with text 1 \"departments\"", [](IFindClientsQuery& query) {
                                             const UniqueBstr departments(SysAllocString(L"departments"));
                                             query.SetText1(departments.Get());
                                             UniqueBstr result;
                                             return query.Execute(result.Put());
                                           }));
  runs.push_back(RunOne<IGetIPRangesQuery>(factory, kGetIPRangesQueryProgId, IID_IGetIPRangesQuery, "Execute",
                                           [](IGetIPRangesQuery& query) {
                                             LONG count = 0;
                                             return query.Execute(&count);
                                           }));
  runs.push_back(RunOne<IGetMessageRecipientListQuery>(factory, kGetMessageRecipientListQueryProgId,
                                                       IID_IGetMessageRecipientListQuery, "Execute",
                                                       [](IGetMessageRecipientListQuery& query) {
                                                         UniqueBstr result;
                                                         return query.Execute(result.Put());
                                                       }));
  return runs;
}

}  // namespace gwconsole
