import { expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { describeWithSession } from './harness/describeWithSession';
import { toastShown } from './harness/toasts';

/**
 * A guide card's accessible name is "Open guide: " and its title, as the
 * product specifies, while it also shows the description and "Watch Guide";
 * axe wants every shown word in the name. Allowed on those cards only.
 */
const allowed = [{ rule: 'label-content-name-mismatch', selector: 'button.help-content-card' }];

describeWithSession('accessibility of the foundation screens (axe, WCAG 2.1 AA)', {}, (session) => {
  it('the sign-in screen has no serious or critical violation', async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await page.getByRole('button', { name: 'Continue' }).waitFor();
    expect(await accessibilityViolations(page)).toEqual([]);
  });

  it('neither have the signed-in home with its header, the help centre and the settings', async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, 'seen@example.test', 'Seen', 'long enough secret');
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();

    const screens = [
      { path: '/', ready: () => page.getByPlaceholder('Search or create space...').waitFor() },
      {
        path: '/help',
        ready: () => page.getByRole('button', { name: /^Open guide: / }).first().waitFor(),
        // The guide titles sit among the page's headings in order.
        alsoRules: ['heading-order'],
      },
      { path: '/settings', ready: () => page.getByRole('navigation', { name: 'Main' }).waitFor() },
    ];
    for (const screen of screens) {
      await page.goto(`${pageOrigin}${screen.path}`);
      await screen.ready();
      await page.waitForNetworkIdle();
      expect({ path: screen.path, violations: await accessibilityViolations(page, allowed, screen.alsoRules) }).toEqual({
        path: screen.path,
        violations: [],
      });
    }
    session.assertNoOutsideTraffic();
  });
});
