// The signals that ask a run without a screen to end (SIGTERM, SIGINT,
// SIGHUP), held for a while: a command that must not stop half-way (an
// import) catches them, asks at its safe points whether one came, and ends
// there in order (rolling its work back).
#pragma once

namespace pc {

// From now on the three signals only note that they came (the first one's
// number is kept).
void CatchEndSignals();
// The number of the first of them that came since CatchEndSignals, 0 when none.
int EndSignal();
// The signals end the process again, as before CatchEndSignals; one that
// came while they were caught is not delivered again.
void ReleaseEndSignals();

}  // namespace pc
