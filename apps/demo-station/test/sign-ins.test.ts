import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { call, EventReader, signIn, start } from './support.ts';

describe('a second station, and ending sign-ins', () => {
  let station: DemoStation;
  before(async () => { station = await start({ name: 'Riverside Radio' }); });
  after(() => station.close());

  const control = (path: string, body?: object) => call(station, 'POST', `/__demo/${path}`, { key: null, body });
  const me = (key: string) => call(station, 'GET', '/api/v1/sessions/me', { key });

  test('a station started with a name keeps it, across a reset too', async () => {
    assert.equal((await call(station, 'GET', '/api/v1/studio')).json.station, 'Riverside Radio');
    assert.equal((await call(station, 'GET', '/health', { key: null })).json.station, 'Riverside Radio');
    await control('reset');
    assert.equal((await call(station, 'GET', '/api/v1/studio')).json.station, 'Riverside Radio');
  });

  test('ends one person’s sign-ins, closing their streams, and leaves the others and the station key alone', async () => {
    await control('reset');
    const pat = [await signIn(station, 'pat', DEMO_PASSWORD), await signIn(station, 'pat', DEMO_PASSWORD)];
    const sky = await signIn(station, 'sky', DEMO_PASSWORD);
    const patStream = await EventReader.open(station, pat[0]);
    const keyStream = await EventReader.open(station);
    try {
      await patStream.next();
      const a = await control('sign-ins/end', { username: ' PAT ' });
      assert.deepEqual([a.status, a.json], [200, { ended: 2 }]);
      await patStream.closed();
      for (const key of pat) assert.equal((await me(key)).json.error, 'This sign-in was ended. Sign in again.');
      assert.equal((await me(sky)).status, 200);
      assert.equal(keyStream.ended, 'open');

      // Without a username every staff sign-in ends; a second call finds none left.
      assert.deepEqual((await control('sign-ins/end')).json, { ended: 1 });
      assert.equal((await me(sky)).status, 401);
      assert.deepEqual((await control('sign-ins/end')).json, { ended: 0 });
      assert.equal((await control('sign-ins/end', { username: 3 })).status, 400);
    } finally {
      patStream.stop();
      keyStream.stop();
    }
  });
});
