#pragma once

// One turn of a spin-wait: tells the processor the thread is waiting for another core's
// write (it saves power and leaves the pipeline to the sibling hyper-thread).
inline void pauseAttente() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
