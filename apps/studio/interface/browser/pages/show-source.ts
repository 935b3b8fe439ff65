// A test-only page: the studio frame as the app draws it, with the show
// editor's "Comes from" field placed for the show in the address
// (?show=slug&name=Name). The show editor places it once it is built; until
// then the browser tests reach it here.
import { mount } from 'svelte';
import '../../src/assets/style.css';
import App from '../../src/frame/App.svelte';
import { boot } from '../../src/lib/boot';
import ShowSourceHarness from './ShowSourceHarness.svelte';

void boot(() => {
  mount(App, { target: document.getElementById('app')! });
  mount(ShowSourceHarness, { target: document.getElementById('show-source-harness')! });
});
