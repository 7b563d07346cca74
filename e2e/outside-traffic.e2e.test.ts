import { expect, it } from 'vitest';
import { compiledServicesOrigin, pageOrigin } from './harness/paths';
import { describeWithSession } from './harness/describeWithSession';

// The other specs rely on this: whatever the page tries to reach outside
// the machine is stopped and shows in `assertNoOutsideTraffic`.
describeWithSession('requests leaving loopback', {}, (session) => {
  it('are stopped and recorded, while loopback answers', async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await page.getByLabel('Email').waitFor();
    const answers = await page.evaluate(async (standin) => {
      const attempt = (url: string) =>
        fetch(url, { mode: 'no-cors', cache: 'no-store' }).then(
          () => 'answered',
          () => 'failed',
        );
      return {
        plain: await attempt('http://outside.example.test/probe'),
        secure: await attempt('https://secure.example.test/probe'),
        standin: await attempt(`${standin}/health`),
      };
    }, compiledServicesOrigin);
    expect(answers).toEqual({ plain: 'failed', secure: 'failed', standin: 'answered' });
    const hosts = session.outsideRequests().map((request) => new URL(request.url).hostname);
    expect(hosts).toEqual(expect.arrayContaining(['outside.example.test', 'secure.example.test']));
    expect(() => session.assertNoOutsideTraffic()).toThrow(/outside\.example\.test/);
  });
});
