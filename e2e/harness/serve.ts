import { pageOrigin, serveBinary } from './paths';
import { isAnswering, startChild, waitForHttp, type Child } from './processes';

/**
 * The serve-only host on port 9527, the page's fixed origin. The port cannot
 * be moved (the back end admits only that origin), so a second server there
 * is a failure, not something to work around.
 */
export class Serve {
  private constructor(private readonly child: Child) {}

  /** Starts `binary`: the ordinary host, or the one with the client's test build. */
  static async start(binary: string = serveBinary): Promise<Serve> {
    if (await isAnswering(`${pageOrigin}/`)) {
      throw new Error(`something already answers on ${pageOrigin}; stop it before running the end-to-end tests`);
    }
    const child = startChild(binary, []);
    try {
      await waitForHttp(`${pageOrigin}/`, 10000);
    } catch (error) {
      await child.stop();
      throw new Error(`${String(error)}\n${child.output()}`);
    }
    return new Serve(child);
  }

  async stop(): Promise<void> {
    await this.child.stop();
  }
}
