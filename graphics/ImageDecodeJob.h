// Hand-over shared by the decoders whose library recovers from errors with longjmp: all of a decode's state lives in
// a zeroed job on the heap, so a jump out of the library leaves nothing in the decoding frame to unwind, and the job's
// allocations are released here whichever way the decode ended.
#pragma once

#include "foundation/Vector.h"

#include <cstdlib>

namespace QV {

// Runs decode on a zeroed Job, frees the job's scratch buffer (the member scratch names, when not null) and on success
// (0) hands the job's malloc'd RGBA block to pixels and sets width and height from the job; otherwise frees the block.
// Returns decode's result, or outOfMemory when the job itself cannot be allocated.
template <typename Job, typename Scratch, typename Decode>
int DecodeInHeapJob(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, int outOfMemory,
                    Scratch *Job::*scratch, Decode decode) {
    Job *job = static_cast<Job *>(std::calloc(1, sizeof(Job)));
    if (!job)
        return outOfMemory;
    const int result = decode(*job);
    if (scratch)
        std::free(job->*scratch);
    if (result == 0) {
        pixels.FreeData();
        pixels.Attach(job->block, job->width * job->height * 4u);
        width = job->width;
        height = job->height;
    } else {
        std::free(job->block);
    }
    std::free(job);
    return result;
}

} // namespace QV
