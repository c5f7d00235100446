// Coin meadow: a small game whose pictures, sound, level and this script
// all come through the client's resource cache (vornres: URLs).
(function () {
  'use strict';
  const kit = window.kestavarDemo;
  const canvas = document.getElementById('board');
  const ctx = canvas.getContext('2d');
  const keys = {};
  let level = { name: '?', coins: 8, speed: 3 };
  let hero = { x: 100, y: 100 };
  let coins = [];
  let score = 0;
  const pictures = {};
  const chime = new Audio();
  chime.oncanplaythrough = () => kit.loaded('game/snd/coin.wav', true);
  chime.onerror = () => kit.loaded('game/snd/coin.wav', false);
  chime.src = kit.url('game/snd/coin.wav');
  chime.load();

  function picture(name) {
    const img = new Image();
    img.onload = () => kit.loaded(name, true);
    img.onerror = () => kit.loaded(name, false);
    img.src = kit.url(name);
    return img;
  }
  pictures.hero = picture('game/img/hero.png');
  pictures.coin = picture('game/img/coin.png');

  function scatter() {
    coins = [];
    for (let i = 0; i < level.coins; ++i) {
      coins.push({ x: 30 + Math.random() * (canvas.width - 60),
                   y: 60 + Math.random() * (canvas.height - 90) });
    }
  }

  // The level comes with fetch(), the same way a modern game would load data.
  fetch(kit.url('game/level.json'))
    .then((r) => { if (!r.ok) throw new Error(r.status); return r.json(); })
    .then((data) => { level = data; kit.loaded('game/level.json', true); scatter(); })
    .catch(() => { kit.loaded('game/level.json', false); scatter(); });

  function resize() {
    canvas.width = window.innerWidth;
    canvas.height = window.innerHeight;
  }
  window.addEventListener('resize', resize);
  resize();
  window.addEventListener('keydown', (e) => { keys[e.key] = true; });
  window.addEventListener('keyup', (e) => { keys[e.key] = false; });
  canvas.addEventListener('mousemove', (e) => {
    if (e.buttons) { hero.x = e.offsetX - 16; hero.y = e.offsetY - 16; }
  });

  function step() {
    const v = level.speed || 3;
    if (keys.ArrowLeft) hero.x -= v;
    if (keys.ArrowRight) hero.x += v;
    if (keys.ArrowUp) hero.y -= v;
    if (keys.ArrowDown) hero.y += v;
    hero.x = Math.max(0, Math.min(canvas.width - 32, hero.x));
    hero.y = Math.max(0, Math.min(canvas.height - 32, hero.y));
    coins = coins.filter((c) => {
      const hit = Math.abs(c.x - hero.x - 6) < 22 && Math.abs(c.y - hero.y - 6) < 22;
      if (hit) {
        ++score;
        try { chime.currentTime = 0; chime.play(); } catch (e) { /* no sound device */ }
      }
      return !hit;
    });
    if (coins.length === 0 && score > 0) scatter();
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    for (const c of coins) ctx.drawImage(pictures.coin, c.x, c.y);
    ctx.drawImage(pictures.hero, hero.x, hero.y);
    document.getElementById('score').textContent = score;
    document.getElementById('level').textContent = level.name;
    requestAnimationFrame(step);
  }
  requestAnimationFrame(step);
  kit.loaded('game/game.js', true);
})();
