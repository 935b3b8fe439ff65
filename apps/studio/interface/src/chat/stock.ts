// The stock avatars: our own simple pictures (a shape and a ground for each
// id, drawn as SVG by the page), under the ids the chat names them by.
const ANIMALS = [
  'badger', 'bat', 'bear', 'beaver', 'bison', 'blowfish', 'butterfly', 'cat', 'chick', 'cow', 'crab', 'crocodile',
  'deer', 'dodo', 'dog', 'dolphin', 'duck', 'eagle', 'elephant', 'flamingo', 'fox', 'frog', 'giraffe', 'hamster',
  'hedgehog', 'hippopotamus', 'honeybee', 'horse', 'kangaroo', 'koala', 'ladybird', 'lion', 'llama', 'monkey',
  'moose', 'mouse', 'octopus', 'orangutan', 'otter', 'owl', 'panda', 'parrot', 'peacock', 'penguin', 'pig',
  'polar-bear', 'rabbit', 'raccoon', 'seal', 'shark', 'skunk', 'sloth', 'snail', 'squid', 'tiger', 'turtle',
  'whale', 'wolf', 'zebra',
];
const MONSTERS = [
  'alien', 'dragon', 'dragon-face', 'ghost', 'goblin', 'ogre', 'pumpkin', 'robot', 'sauropod', 'space-invader',
  't-rex', 'troll', 'unicorn',
];
const LABELS: Record<string, string> = {
  'polar-bear': 'Polar bear', 'dragon-face': 'Dragon face', pumpkin: 'Pumpkin lantern',
  'space-invader': 'Space invader', 't-rex': 'T. rex',
};

export interface StockAvatar {
  id: string;
  label: string;
  group: 'animal' | 'monster';
}

export const STOCK: readonly StockAvatar[] = [
  ...ANIMALS.map((id) => ({ id, label: LABELS[id] ?? id[0].toUpperCase() + id.slice(1), group: 'animal' as const })),
  ...MONSTERS.map((id) => ({ id, label: LABELS[id] ?? id[0].toUpperCase() + id.slice(1), group: 'monster' as const })),
];

const BY_ID = new Map(STOCK.map((a) => [a.id, a]));
export const stockAvatar = (id: string) => BY_ID.get(id) ?? null;
