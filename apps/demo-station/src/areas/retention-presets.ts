// The retention presets Demo FM knows, by jurisdiction: each a row per kind
// of record with its period, the rule it follows and the regulator's floor,
// and for licensed stations how long a complaint keeps a broadcast. Some
// keys of the program's list are left out on purpose, as a station that
// does not know them would.
import type { Period, RetentionFloor, RetentionPreset, RetentionRow } from '../../../studio/interface/src/lib/records.ts';

export const PRESETS_AS_OF = '2026-09-01';

const LICENSED = 'the station holds a broadcast licence';

function rows(o: {
  recordings: Period; recordingsSource: string; recordingsFloor?: RetentionFloor;
  chat: Period; chatSource: string;
  consent: Period; consentSource: string; consentFloor?: RetentionFloor;
  moderation: Period; moderationSource: string; moderationFloor?: RetentionFloor;
}): RetentionRow[] {
  return [
    { kind: 'programme_recordings', label: 'Programme recordings', period: o.recordings, swept: true, source: o.recordingsSource, floor: o.recordingsFloor ?? null },
    // Demo FM keeps no chat messages of its own yet: the period waits for them.
    { kind: 'chat_messages', label: 'Chat messages', period: o.chat, swept: false, source: o.chatSource, floor: null },
    { kind: 'consent', label: 'Callers’ consent records', period: o.consent, swept: true, source: o.consentSource, floor: o.consentFloor ?? null },
    { kind: 'listener_statistics', label: 'Listener statistics', period: { keep: 'no_limit' }, swept: true, source: 'Totals only, which identify nobody.', floor: null },
    { kind: 'moderation_records', label: 'Moderation records', period: o.moderation, swept: true, source: o.moderationSource, floor: o.moderationFloor ?? null },
  ];
}

const days = (n: number): Period => ({ keep: 'days', days: n });
const afterRecordings = (n: number): Period => ({ keep: 'after_recordings', days: n });

export const PRESETS: RetentionPreset[] = [
  {
    key: 'none', name: 'No retention',
    summary: 'No period is chosen: Quillfern deletes nothing by age, and every record stays until someone deletes it.',
    complaint_hold: null,
    rows: rows({
      recordings: days(36_500), recordingsSource: 'No rule chosen.',
      chat: { keep: 'with_archive' }, chatSource: 'No rule chosen.',
      consent: afterRecordings(36_500), consentSource: 'No rule chosen.',
      moderation: days(36_500), moderationSource: 'No rule chosen.',
    }),
  },
  {
    key: 'uk_ofcom', name: 'United Kingdom: Ofcom licence',
    summary: 'A station with an Ofcom licence keeps a recording of everything it broadcasts for 42 days, and longer when a complaint concerns it.',
    complaint_hold: { days: 60, rule: 'When Ofcom notifies a complaint, keep the recording of that broadcast until Ofcom closes it, at least 60 days from the broadcast.' },
    rows: rows({
      recordings: days(42), recordingsSource: 'Broadcasting Act 1990, s.167: recordings for Ofcom.', recordingsFloor: { days: 42, condition: LICENSED },
      chat: { keep: 'with_archive' }, chatSource: 'UK GDPR: kept only as long as the programme it belongs to.',
      consent: afterRecordings(42), consentSource: 'UK GDPR: the proof of consent lasts as long as the recording it covers.',
      moderation: days(365), moderationSource: 'Online Safety Act: records of moderation decisions.',
    }),
  },
  {
    key: 'uk_internet', name: 'United Kingdom: internet radio',
    summary: 'An internet-only station in the UK keeps recordings 30 days, long enough to answer a complaint, and no longer than it needs.',
    complaint_hold: null,
    rows: rows({
      recordings: days(30), recordingsSource: 'UK GDPR: storage limitation.',
      chat: { keep: 'with_archive' }, chatSource: 'UK GDPR: kept only as long as the programme it belongs to.',
      consent: afterRecordings(30), consentSource: 'UK GDPR: the proof of consent lasts as long as the recording it covers.',
      moderation: days(365), moderationSource: 'Online Safety Act: records of moderation decisions.',
    }),
  },
  {
    key: 'us_webcaster', name: 'United States: webcaster',
    summary: 'A US webcaster keeps recordings 90 days and keeps its moderation records for three years.',
    complaint_hold: null,
    rows: rows({
      recordings: days(90), recordingsSource: 'The station’s own policy.',
      chat: days(30), chatSource: 'The station’s own policy.',
      consent: { keep: 'with_call' }, consentSource: 'State recording laws: consent is given and used on the call.',
      moderation: days(1096), moderationSource: 'The station’s own policy.', moderationFloor: { days: 1096 },
    }),
  },
  {
    key: 'eu_gdpr', name: 'European Union: GDPR',
    summary: 'Under the GDPR a station keeps personal data no longer than it needs: recordings and chat 30 days.',
    complaint_hold: null,
    rows: rows({
      recordings: days(30), recordingsSource: 'GDPR Art. 5(1)(e): storage limitation.',
      chat: days(30), chatSource: 'GDPR Art. 5(1)(e): storage limitation.',
      consent: afterRecordings(30), consentSource: 'GDPR Art. 7(1): the proof of consent.',
      moderation: days(182), moderationSource: 'Digital Services Act Art. 17: statements of reasons.', moderationFloor: { days: 182 },
    }),
  },
  {
    key: 'ie_licensed', name: 'Ireland: licensed station',
    summary: 'A station licensed by Coimisiún na Meán keeps recordings 90 days.',
    complaint_hold: { days: 180, rule: 'When Coimisiún na Meán notifies a complaint, keep the broadcast until the complaint is decided, at least 180 days from the broadcast.' },
    rows: rows({
      recordings: days(90), recordingsSource: 'Broadcasting Act 2009: recordings for the regulator.', recordingsFloor: { days: 90, condition: LICENSED },
      chat: { keep: 'with_archive' }, chatSource: 'GDPR Art. 5(1)(e): storage limitation.',
      consent: afterRecordings(30), consentSource: 'GDPR Art. 7(1): the proof of consent.',
      moderation: days(182), moderationSource: 'Digital Services Act Art. 17: statements of reasons.', moderationFloor: { days: 182 },
    }),
  },
  {
    key: 'de', name: 'Germany',
    summary: 'A German station keeps recordings three months for its state media authority.',
    complaint_hold: { days: 90, rule: 'When the state media authority takes up a complaint, keep the broadcast until it has decided.' },
    rows: rows({
      recordings: days(90), recordingsSource: 'Medienstaatsvertrag: recordings for the media authority.', recordingsFloor: { days: 90, condition: LICENSED },
      chat: days(30), chatSource: 'DSGVO Art. 5(1)(e): storage limitation.',
      consent: afterRecordings(30), consentSource: 'DSGVO Art. 7(1): the proof of consent.',
      moderation: days(182), moderationSource: 'Digital Services Act Art. 17: statements of reasons.',
    }),
  },
  {
    key: 'ca_licensed', name: 'Canada: CRTC licence',
    summary: 'A CRTC-licensed station keeps a logger recording of everything it broadcasts for four weeks.',
    complaint_hold: { days: 56, rule: 'When the CRTC receives a complaint within the four weeks, keep the recording eight weeks from the broadcast.' },
    rows: rows({
      recordings: days(28), recordingsSource: 'Radio Regulations, 1986, s.8: the logger tape.', recordingsFloor: { days: 28, condition: LICENSED },
      chat: { keep: 'with_archive' }, chatSource: 'PIPEDA: kept only as long as needed.',
      consent: afterRecordings(28), consentSource: 'PIPEDA: the proof of consent.',
      moderation: days(365), moderationSource: 'The station’s own policy.',
    }),
  },
  {
    key: 'au_licensed', name: 'Australia: ACMA licence',
    summary: 'A station licensed by the ACMA keeps recordings of its talkback and news six weeks.',
    complaint_hold: { days: 60, rule: 'When a complaint is made to the station or the ACMA, keep the recording 60 days from the broadcast.' },
    rows: rows({
      recordings: days(42), recordingsSource: 'Broadcasting Services Act 1992, cl.5 of Sch. 2.', recordingsFloor: { days: 42, condition: LICENSED },
      chat: { keep: 'with_archive' }, chatSource: 'Privacy Act 1988: kept only as long as needed.',
      consent: afterRecordings(42), consentSource: 'Privacy Act 1988: the proof of consent.',
      moderation: days(365), moderationSource: 'The station’s own policy.',
    }),
  },
];
