import { expect, it } from 'vitest';
import { compiledServicesOrigin, pageOrigin } from './harness/paths';
import { describeWithChromiumSession } from './harness/describeWithSession';

describeWithChromiumSession('the served web client', (session) => {
  it('loads from the local asset server and reaches the stand-in without leaving the machine', async () => {
    const { page } = session.browser;
    const response = await page.goto(`${pageOrigin}/`);
    expect(response?.status()).toBe(200);
    await expect.poll(async () => (await session.standin.requests()).length, { timeout: 15000 }).toBeGreaterThan(0);
    const requests = await session.standin.requests();
    expect(requests.some((r) => r.origin === pageOrigin)).toBe(true);
    session.assertNoOutsideTraffic();
  });

  it('follows an analysis stream that the page opens on the compiled-in services address', async () => {
    const { standin } = session;
    const account = await standin.signUp('stream@example.test', 'Stream');
    const auth = { Authorization: `Bearer ${account.sessionJwt}`, 'Content-Type': 'application/json' };
    const space = (await (
      await fetch(`${standin.origin}/api/v1/spaces`, {
        method: 'POST',
        headers: auth,
        body: JSON.stringify({ userId: account.user.userId, title: 'Stream', description: '', resources: [{ title: 'A', url: 'https://example.com/a' }] }),
      })
    ).json()) as { id: string; resources: Array<{ id: string }> };
    const resourceId = space.resources[0]!.id;

    const { page } = session.browser;
    await page.goto(`${pageOrigin}/`);
    // The page's event-stream reader sends no session: the page asks for the stream's signed address with it.
    await page.evaluate(
      async ([base, id, token]) => {
        const w = window as unknown as { progress: string[] };
        w.progress = [];
        const asked = await fetch(`${base}/api/v1/resources/${id}/analysis-progress/address`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${token}` },
        });
        const { data } = (await asked.json()) as { data: { url: string } };
        const source = new EventSource(data.url);
        source.onmessage = (event) => {
          const message = JSON.parse(event.data as string) as { status: string; hasFollowUp?: boolean };
          w.progress.push(message.status);
          if (message.status === 'failed' || (message.status === 'completed' && !message.hasFollowUp)) source.close();
        };
      },
      [compiledServicesOrigin, resourceId, account.sessionJwt] as const,
    );
    await expect.poll(async () => (await standin.requests()).some((r) => r.path.endsWith('/analysis-progress'))).toBe(true);
    await fetch(`${standin.origin}/api/v1/spaces/${space.id}/analyze?resourceId=${resourceId}&forceUpdate=false`, { method: 'POST', headers: auth });
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { progress: string[] }).progress), { timeout: 15000 })
      .toEqual(['extraction', 'extraction', 'analysis', 'analysis', 'visualization', 'completed', 'analysis', 'completed', 'analysis', 'completed']);
  });

  it('aborts and records a request to an outside address', async () => {
    const { page, blocked } = session.browser;
    const before = blocked.length;
    const outcome = await page.evaluate(() =>
      fetch('https://outside.example/ping').then(
        () => 'answered',
        () => 'refused',
      ),
    );
    expect(outcome).toBe('refused');
    expect(blocked.slice(before).map((b) => b.url)).toEqual(['https://outside.example/ping']);
    blocked.splice(before);
  });
});
