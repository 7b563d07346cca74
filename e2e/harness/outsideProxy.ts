import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { Socket } from 'node:net';
import type { BlockedRequest } from './browser';

/**
 * The proxy that the WebKit runs send every request for an address outside
 * loopback to. It forwards nothing: each request is refused and recorded,
 * so a test can show what the page tried to reach.
 */
export class OutsideProxy {
  readonly requests: BlockedRequest[] = [];

  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  static async start(): Promise<OutsideProxy> {
    const server = createServer();
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => resolve());
    });
    const address = server.address();
    if (address === null || typeof address === 'string') throw new Error('the outside proxy has no port');
    const proxy = new OutsideProxy(server, `http://127.0.0.1:${address.port}`);
    // The connection is dropped without an answer, so the page sees a
    // network failure, as it would with no network at all.
    const refuse = (socket: Socket) => socket.destroy();
    const record = (request: IncomingMessage, kind: string) =>
      proxy.requests.push({ url: request.url ?? '', method: request.method ?? '', kind });
    server.on('request', (request: IncomingMessage) => {
      record(request, 'http');
      refuse(request.socket);
    });
    // A tunnel is asked for by host and port: an https or wss address.
    server.on('connect', (request: IncomingMessage, socket: Socket) => {
      proxy.requests.push({ url: `https://${request.url ?? ''}/`, method: 'CONNECT', kind: 'tunnel' });
      refuse(socket);
    });
    server.on('upgrade', (request: IncomingMessage, socket: Socket) => {
      record(request, 'websocket');
      refuse(socket);
    });
    return proxy;
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
