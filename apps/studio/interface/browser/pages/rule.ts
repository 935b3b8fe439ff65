// A test-only page: the studio frame as the app draws it, with the rule
// dialog opened over it for a show named in the address (?rule=slug, and
// &series=n). The dialog's own places (the show lists, New show, the show
// setup) come later; until then the browser tests reach it here.
import { mount } from 'svelte';
import '../../src/assets/style.css';
import App from '../../src/frame/App.svelte';
import { boot } from '../../src/lib/boot';
import RuleHarness from './RuleHarness.svelte';

void boot(() => {
  mount(App, { target: document.getElementById('app')! });
  mount(RuleHarness, { target: document.getElementById('rule-harness')! });
});
