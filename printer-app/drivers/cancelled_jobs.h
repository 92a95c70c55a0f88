// A Cancel-Job that meets its job's start is a cancel. PAPPL 1.3.1 (and 1.4.9, 1.4.10, 1.4.11)
// can start a pending job on a thread of its own just before a Cancel-Job marks it canceled and
// drops its document; the job's thread then marks it processing again, finds no document, and
// the job ends aborted ("the job's document is missing") after its cancel succeeded, and sits
// twice in the printer's list of completed jobs. So the Cancel-Job of a job not yet printing is
// noted here before PAPPL carries it out (the stand-ins of IPP requests). A job thread that starts
// a noted job skips PAPPL's processing (pappl_fixes/job_start_mends.cpp), and a job that
// PAPPL has started all the same is cancelled again as it takes its printer's turn
// (printer_turn.h), and prints nothing.
// Drop it once PAPPL starts no job that is canceled.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// A Cancel-Job of `job` is about to be carried out.
void note_cancel(pappl_job_t* job);
// PAPPL has carried out (or refused) the Cancel-Job of `job`: the note stays only where the job
// had not yet started, so ended canceled and may still be started by a thread of PAPPL's.
void settle_cancel(pappl_job_t* job);
// Whether a Cancel-Job of `job` came before it started; the note is taken.
bool cancelled_before_start(pappl_job_t* job);

}  // namespace ppm2pcl::printer_app
