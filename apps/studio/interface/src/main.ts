import { mount } from 'svelte';
import './assets/style.css';
import App from './frame/App.svelte';
import { boot } from './lib/boot';

void boot(() => {
  const target = document.getElementById('app');
  if (target) mount(App, { target });
});
