// Command line: starts the demo station and tells how to reach it.
//   --port N      (or DEMO_STATION_PORT; 0 takes any free port, the default)
//   --key KEY     (or DEMO_STATION_KEY) the station key
//   --state FILE  (or DEMO_STATION_STATE) keep the state in FILE across restarts
//   --name NAME   (or DEMO_STATION_NAME) the station's name, "Demo FM" unless given
import { parseArgs } from 'node:util';
import { DEMO_PASSWORD } from './seed.ts';
import { DEFAULT_STATION_KEY, startDemoStation } from './station.ts';

const USAGE = 'usage: demo-station [--port N] [--key KEY] [--state FILE] [--name NAME]';

function fail(message: string): never {
  console.error(`demo station: ${message}\n${USAGE}`);
  process.exit(2);
}

let values: { port?: string; key?: string; state?: string; name?: string; help?: boolean };
try {
  ({ values } = parseArgs({
    options: {
      port: { type: 'string' }, key: { type: 'string' }, state: { type: 'string' }, name: { type: 'string' },
      help: { type: 'boolean', short: 'h' },
    },
  }));
} catch (e) {
  fail((e as Error).message);
}
if (values.help) {
  console.log(USAGE);
  process.exit(0);
}

const portText = values.port ?? process.env.DEMO_STATION_PORT ?? '0';
const port = Number(portText);
if (!/^\d+$/.test(portText.trim()) || port > 65535) fail(`the port is a number from 0 to 65535, not "${portText}"`);
const stationKey = values.key ?? process.env.DEMO_STATION_KEY ?? DEFAULT_STATION_KEY;
if (!stationKey.trim()) fail('the station key is empty');

const name = values.name ?? process.env.DEMO_STATION_NAME;
if (name !== undefined && !name.trim()) fail('the station name is empty');

const station = await startDemoStation({ port, stationKey, name, statePath: values.state ?? process.env.DEMO_STATION_STATE });

console.log(`demo station listening on ${station.url}`);
console.log(`station name: ${station.state.station_name}`);
console.log(`station key: ${station.stationKey}`);
console.log(`accounts (password "${DEMO_PASSWORD}"):`);
for (const a of station.state.accounts) {
  console.log(`  ${a.username.padEnd(8)} ${a.role.padEnd(10)} ${a.name.padEnd(14)} ${a.email ?? ''}`);
}
console.log(`control API: ${station.url}/__demo/  (e-mailed codes at ${station.url}/__demo/outbox)`);

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.once(signal, () => {
    station.close().then(() => process.exit(0));
  });
}
