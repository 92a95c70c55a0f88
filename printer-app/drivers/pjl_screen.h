// The screen that raw PCL passes through on its way to the printer, where the administrator
// lets raw PCL print at all (-o raw-pcl=yes). A job's PJL may change the job, not the printer:
// the PJL commands that reach beyond it are removed, and named for the job's log:
// - the file system's: FSAPPEND, FSDELETE, FSDIRLIST, FSDOWNLOAD, FSINIT, FSMKDIR, FSQUERY,
//   FSUPLOAD (every command that begins with FS);
// - the printer's defaults and its reset to them: DEFAULT, INITIALIZE;
// - the panel's messages: RDYMSG, OPMSG, STMSG.
//
// PJL is read where the printer reads it: at the start of the job and after each universal exit
// (ESC%-12345X), one "@PJL" line after another, until ENTER LANGUAGE or the first byte that is
// not PJL. Between them the bytes are PCL, read as the printer's parser reads them: the binary
// data that follows a W (raster rows, fonts, macros) or the transparent data of ESC&p#X is
// skipped by its count, so that data that only looks like an exit or a PJL line is never taken
// for one. Everything else passes byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ppm2pcl::printer_app {

class PjlScreen {
 public:
  // Screens the next `size` bytes of the job, appending what goes on to `out`.
  void feed(const char* data, std::size_t size, std::string* out);
  // The end of the job: a PJL line without its line end goes on as it is, where allowed.
  void finish(std::string* out);
  // The PJL commands that were removed, as "FSDELETE", in the order they came.
  const std::vector<std::string>& removed() const { return removed_; }

 private:
  enum class Mode { pjl, pjl_line, passed_line, dropped_line, pcl, escape, data };

  void take_pjl_byte(char byte, std::string* out);
  void decide_line(std::string* out);
  void take_escape_byte(char byte, std::string* out);

  Mode mode_ = Mode::pjl;
  std::string line_;                // the start of a PJL line, until its command is known
  std::string escape_;              // a PCL escape sequence, until it ends
  std::size_t escape_written_ = 0;  // of escape_, the bytes already passed on
  std::uint64_t data_left_ = 0;     // binary data still to pass
  bool escape_goes_on_ = false;     // after the data, the sequence goes on (a lower-case w)
  std::vector<std::string> removed_;
};

}  // namespace ppm2pcl::printer_app
