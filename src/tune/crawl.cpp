#include "tune/crawl.h"

namespace zv {

TCrawlInputError CheckCrawlInput(const TCrawlInput&) {
    return TCrawlInputError::None;
}
TCrawlOutcome ComputeCrawl(const TCrawlInput&, const TTrigTables&, TCrawlMap&,
                           const std::function<void(int)>&, const std::atomic<bool>&) {
    return TCrawlOutcome::Stopped;
}

}  // namespace zv
