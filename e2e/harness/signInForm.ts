import type { Page } from 'playwright-core';

/**
 * Signs in through the login screen's form: e-mail and password first; when
 * the address is new and the form asks for a name, the name too. Resolves
 * once the form has been sent for the last time.
 */
export async function fillSignInForm(
  page: Page,
  email: string,
  name: string,
  password: string,
): Promise<boolean> {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Continue' }).click();
  const nameField = page.getByLabel('Name');
  const outcome = await Promise.race([
    nameField.waitFor().then(
      () => 'asked',
      () => 'gone',
    ),
    page.waitForURL((url) => url.pathname !== '/login').then(
      () => 'left',
      () => 'gone',
    ),
    page
      .getByRole('alert')
      .waitFor()
      .then(
        () => 'refused',
        () => 'gone',
      ),
  ]);
  if (outcome !== 'asked') return false;
  await nameField.fill(name);
  await page.getByRole('button', { name: 'Continue' }).click();
  return true;
}
