import { beforeEach, expect, it } from 'vitest';
import { poll } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { describeWithSession } from './harness/describeWithSession';
import { fillSignInForm } from './harness/signInForm';
import { toastShown } from './harness/toasts';

describeWithSession('signing in', {}, (session) => {
  beforeEach(async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await page.evaluate(() => localStorage.clear());
  });

  async function submit(email: string, name: string, password: string) {
    const page = session.driver;
    await page.goto(`${pageOrigin}/`);
    await page.waitForURL(`${pageOrigin}/login`);
    return fillSignInForm(page, email, name, password);
  }

  it('a new user signs up and lands on onboarding', async () => {
    const page = session.driver;
    expect(await submit('newcomer@example.test', 'Newcomer', 'long enough secret')).toBe(true);

    await page.waitForURL(`${pageOrigin}/onboarding`);
    await toastShown(page, 'Login successful!');
    const requests = await session.standin.requests();
    const ensured = requests.find((r) => r.method === 'POST' && r.path === '/api/v1/users');
    expect(ensured).toMatchObject({ hadBearer: true, origin: pageOrigin });
    await expect
      .poll(async () =>
        (await session.standin.requests()).some(
          (r) => r.method === 'GET' && r.path.startsWith('/api/v1/users/email/') && r.hadBearer,
        ),
      )
      .toBe(true);
    session.assertNoOutsideTraffic();
  });

  it('a returning user signs in and lands home', async () => {
    const page = session.driver;
    await session.standin.signUp('regular@example.test', 'Regular', 'long enough secret');
    expect(await submit('regular@example.test', 'Regular', 'long enough secret')).toBe(false);

    await page.waitForURL(`${pageOrigin}/`);
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();
    await page.reload();
    await page.waitForNetworkIdle();
    expect(await page.url()).toBe(`${pageOrigin}/`);
    session.assertNoOutsideTraffic();
  });

  it('a wrong password keeps the user on the login screen with the service message', async () => {
    const page = session.driver;
    await session.standin.signUp('careful@example.test', 'Careful', 'the right secret');
    await submit('careful@example.test', 'Careful', 'the wrong secret');

    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Incorrect email or password');
    expect(await page.url()).toBe(`${pageOrigin}/login`);
  });

  it('once the service has signed the user in, the form cannot be sent again', async () => {
    const page = session.driver;
    await session.standin.signUp('once@example.test', 'Once', 'long enough secret');
    // The profile the app makes sure of after the sign-in is held, so the form stays on screen meanwhile.
    const profile = await session.standin.holdNextRequest({ method: 'POST', path: '/api/v1/users' });
    const profileCalls = async () =>
      (await session.standin.requests()).filter((r) => r.method === 'POST' && r.path === '/api/v1/users').length;
    const before = await profileCalls();
    await page.getByLabel('Email').fill('once@example.test');
    await page.getByLabel('Password').fill('long enough secret');
    await page.getByRole('button', { name: 'Continue' }).click();
    // The sign-in service's answer is in: the session is stored.
    await poll('the session stored', async () =>
      (await page.evaluate(() => Object.keys(localStorage).some((key) => key.endsWith('.session')))) ? true : undefined,
    );
    const button = await page.locator('.signin-submit').evaluate((element) => ({
      disabled: (element as HTMLButtonElement).disabled,
      text: element.textContent,
    }));
    expect(button).toEqual({ disabled: true, text: 'Signing in…' });
    await profile.release();
    await page.waitForURL(`${pageOrigin}/`, { timeout: 60000 });
    await toastShown(page, 'Login successful!');
    expect((await profileCalls()) - before).toBe(1);
    session.assertNoOutsideTraffic();
  });
});
