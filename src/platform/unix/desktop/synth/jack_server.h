#pragma once

// Whether a JACK server of this user answers at the name clients would use (JACK_DEFAULT_SERVER,
// else "default"): its socket is there.
bool JackServerListening();
