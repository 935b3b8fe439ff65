// Command line: starts the demo update server and says how to point the
// program at it.
//   --port N          0 takes any free port (the default)
//   --version V       the version on offer (1.2.0 unless given)
//   --write-env FILE  also write the program's environment to FILE, as
//                     shell assignments (for `make run`)
import { writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { startDemoUpdates } from './updates.ts';

const USAGE = 'usage: demo-updates [--port N] [--version V] [--write-env FILE]';

function fail(message: string): never {
  console.error(`demo update server: ${message}\n${USAGE}`);
  process.exit(2);
}

let values: { port?: string; version?: string; 'write-env'?: string; help?: boolean };
try {
  ({ values } = parseArgs({
    options: {
      port: { type: 'string' }, version: { type: 'string' }, 'write-env': { type: 'string' },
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
const portText = values.port ?? '0';
const port = Number(portText);
if (!/^\d+$/.test(portText.trim()) || port > 65535) fail(`the port is a number from 0 to 65535, not "${portText}"`);

let updates;
try {
  updates = await startDemoUpdates({
    port,
    release: {
      version: values.version ?? '1.2.0',
      notes: 'A demo release from the demo update server: nothing in it but a stand-in package.',
      date: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
      size: 6_000_000,
      pieceBytes: 100_000,
      pieceDelayMs: 40,
    },
  });
} catch (e) {
  fail((e as Error).message);
}

const quote = (text: string) => `'${text.replaceAll("'", `'\\''`)}'`;
const lines = Object.entries(updates.env).map(([k, v]) => `export ${k}=${quote(v)}`);
if (values['write-env']) writeFileSync(values['write-env'], `${lines.join('\n')}\n`, { mode: 0o600 });
console.log(`demo update server listening on ${updates.endpoint}, offering ${updates.release?.version}`);
console.log('point the program at it with:');
for (const line of lines) console.log(`  ${line}`);
console.log(`publish another version: curl --cacert ${updates.caFile} -d '{"version":"1.3.0"}' ${updates.endpoint.replace(/\/updates\/latest\.json$/, '/__demo/publish')}`);

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.once(signal, () => {
    updates.close().then(() => process.exit(0));
  });
}
