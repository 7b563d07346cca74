import { createServer, type Server } from 'node:http';

/**
 * The player: it answers the page's first call with its first delivery
 * (no length yet) and then ready, or error 150 at once for the video
 * "errorAtOnce". A seek starts playback, as the service's player does on a
 * video that has not played: "playing", then a delivery every 250 ms, the
 * length in each of them. Each step is written into its document.
 */
const playerFrame = `<!doctype html><html lang="en"><head><title>Player</title></head><body><p>Player stand-in</p><script>
var video = decodeURIComponent(location.pathname.split('/').pop());
var page = new URLSearchParams(location.search).get('origin') || '*';
var answered = false, playing = false, time = 0;
function tell(news) { news.id = 1; news.channel = 'widget'; parent.postMessage(JSON.stringify(news), page); }
function note(text) { var line = document.createElement('p'); line.textContent = text; document.body.appendChild(line); }
addEventListener('message', function (event) {
  if (event.source !== parent) return;
  var message; try { message = JSON.parse(event.data); } catch (e) { return; }
  if (message.event === 'listening' && !answered) {
    answered = true;
    tell({ event: 'initialDelivery', info: { duration: 0, currentTime: 0, playerState: -1 } });
    if (video === 'errorAtOnce') { tell({ event: 'onError', info: 150 }); note('Error 150 told'); }
    else { tell({ event: 'onReady' }); note('Ready told'); }
  } else if (message.event === 'command' && message.func === 'seekTo') {
    time = message.args[0];
    note('Seek to ' + time);
    if (playing) return;
    playing = true;
    tell({ event: 'onStateChange', info: 1 });
    note('Playing');
    setInterval(function () {
      time += 0.25;
      tell({ event: 'infoDelivery', info: { currentTime: time, duration: 1200, playerState: 1 } });
    }, 250);
  }
});
</script></body></html>`;

export interface PlayerStandIn {
  origin: string;
  stop: () => Promise<void>;
}

/** The player frame on a free loopback port; `stop` ends it. */
export async function startPlayerStandIn(): Promise<PlayerStandIn> {
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://127.0.0.1').pathname;
    if (!path.startsWith('/embed/')) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(playerFrame);
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve());
  });
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('the player stand-in has no port');
  return {
    origin: `http://127.0.0.1:${address.port}`,
    stop: async () => {
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
