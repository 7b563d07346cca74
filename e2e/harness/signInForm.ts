import { poll, type Driver } from './driver';
import { watchToasts } from './toasts';

/**
 * Signs in through the login screen's form: e-mail and password first; when
 * the address is new and the form asks for a name, the name too. Resolves
 * once the form has been sent for the last time, true when the name was asked.
 * The page notes its toasts from here on (`toastShown`), so the sign-in's own,
 * which goes on its own time, is not missed on a busy machine.
 */
export async function fillSignInForm(page: Driver, email: string, name: string, password: string): Promise<boolean> {
  await watchToasts(page);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Continue' }).click();
  const nameField = page.getByLabel('Name');
  const outcome = await poll('the sign-in form to answer', async () => {
    if (await nameField.isVisible()) return 'asked';
    if (new URL(await page.url()).pathname !== '/login') return 'left';
    if (await page.getByRole('alert').isVisible()) return 'refused';
    return undefined;
  });
  if (outcome !== 'asked') return false;
  await nameField.fill(name);
  await page.getByRole('button', { name: 'Continue' }).click();
  return true;
}
