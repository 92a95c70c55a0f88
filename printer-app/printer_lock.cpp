#include "printer_lock.h"

#include <map>

namespace ppm2pcl::printer_app {

std::unique_lock<std::mutex> lock_printer(pappl_job_t* job) {
  static std::mutex table_lock;
  static std::map<pappl_printer_t*, std::mutex> locks;
  std::mutex* printer_lock = nullptr;
  {
    const std::lock_guard guard(table_lock);
    printer_lock = &locks[papplJobGetPrinter(job)];
  }
  return std::unique_lock(*printer_lock);
}

}  // namespace ppm2pcl::printer_app
