import type { ChromiumSession } from '../e2e/harness/session';

/** The median of some figures (the upper one of an even count). */
export const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

/**
 * Signs up a returning user of the home benches on the stand-in: two spaces
 * of six resources each, twelve in all. Answers the stand-in's account.
 */
export async function signUpReturningUser(
  session: ChromiumSession,
  email: string,
  password: string,
) {
  const account = await session.standin.signUp(email, 'Bench', password);
  const links = (from: number) =>
    Array.from({ length: 6 }, (_, i) => ({
      title: `Bench resource ${from + i}`,
      url: `https://example.com/bench/${from + i}`,
    }));
  for (const [title, from] of [
    ['Bench one', 1],
    ['Bench two', 7],
  ] as const) {
    const created = await session.standin.call('POST', '/spaces', account.sessionJwt, {
      userId: account.user.userId,
      title,
      description: '',
      resources: links(from),
    });
    if (created.status !== 201) throw new Error(`could not create ${title}: ${created.status}`);
  }
  return account;
}
