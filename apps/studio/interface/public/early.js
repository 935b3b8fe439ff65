// Runs before the interface's script: inside the program it asks the host
// for the current station at once, so that the answer is there by the time
// the script needs it for the first screen (src/lib/host.ts takes it; when
// this came too late, the script asks itself). index.html loads it as a
// plain script, not `async`: it is a few lines, and WebKit ran the `async`
// one only after the interface's script, when the script had already asked.
// Skipped while an older stored station waits to be moved onto the shelf,
// which must happen first.
(function () {
  if (location.protocol !== 'quillfern:' || !window.__quillfern_bridge) return;
  try {
    if (localStorage.getItem('quillfern.station') !== null) return;
  } catch (e) {
    // Without storage there is nothing to move.
  }
  window.__quillfern_early = {
    station_info: fetch('/__ipc/station_info', {
      method: 'POST',
      body: '{}',
      headers: { 'content-type': 'application/json', 'x-quillfern-bridge': window.__quillfern_bridge },
    }),
  };
})();
